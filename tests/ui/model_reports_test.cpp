// What the model reports to a window's peer: a control set to what it already shows is not
// reported, so that a peer redraws and a screen reader hears only real changes.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "support/recording_backend.h"
#include "ui/backend.h"
#include "ui/window.h"

namespace {

using ui::ControlDesign;
using ui::Kind;
using ui::Property;

// Checks that setting a control to the value it has sends no report to the window's peer, and that
// a real change sends exactly one. A recording backend gives the window a peer that appends each
// control report to a list owned by the backend. The test runs a table of setters against that
// list, clearing it between steps. The backend has to be in place before the window is created and
// must outlive it.
constexpr std::array<std::string_view, 2> kItems = {"one", "two"};
// The position is the control's id, which the test uses both to reach the controls and in the
// expected reports.
constexpr std::array kControls = {
    ControlDesign{.kind = Kind::Image, .name = "Img", .tooltip = "tip"},
    ControlDesign{.kind = Kind::Label, .name = "Lbl", .caption = "text"},
    ControlDesign{.kind = Kind::ComboBox, .name = "List", .items = kItems},
    ControlDesign{.kind = Kind::CheckBox, .name = "Chk"},
};
constexpr ui::WindowDesign kDesign{.name = "ReportFrm", .controls = kControls};

class ReportFrm : public ui::Window {
 public:
  ReportFrm() : ui::Window(kDesign) {}
};

// Images in a key order of their own, their rows not in tab order, one image out of it.
constexpr std::array kKeyControls = {
    ControlDesign{.kind = Kind::Image, .name = "Third", .tooltip = "c", .tabIndex = 7},
    ControlDesign{.kind = Kind::Image, .name = "Out", .tooltip = "x"},
    ControlDesign{.kind = Kind::Image, .name = "First", .tooltip = "a", .tabIndex = 0},
    ControlDesign{.kind = Kind::Image, .name = "Second", .tooltip = "b", .tabIndex = 3},
};
constexpr ui::WindowDesign kKeyDesign{.name = "KeyFrm", .controls = kKeyControls};

class KeyFrm : public ui::Window {
 public:
  KeyFrm() : ui::Window(kKeyDesign) {}
};

using test::RecordingBackend;
using test::Report;

class ModelReports : public ::testing::Test {
 protected:
  ModelReports() { ui::SetBackend(&backend_); }
  ~ModelReports() override {
    // The windows go while the backend is still set and alive: this body runs before backend_ is
    // destroyed, and their peers refer to its list.
    ui::DestroyAllWindows();
    ui::SetBackend(nullptr);
  }
  ReportFrm& W() { return ui::Single<ReportFrm>::Get(); }
  RecordingBackend backend_;
};

TEST_F(ModelReports, AControlSetToWhatItShowsIsNotReportedAndAChangeIsReportedOnce) {
  ReportFrm& w = W();
  ui::Image img(w, 0);
  ui::Label lbl(w, 1);
  ui::ComboBox list(w, 2);
  ui::CheckBox chk(w, 3);
  // The rows share one window and run in order. The list text row needs "two" selected by the list
  // index row before it; its change to "one" is reported as a ListIndex.
  const struct {
    const char* what;
    std::function<void()> same, other;
    Report report;
  } cases[] = {
      {"visible",
       [&] { img.SetVisible(true); },
       [&] { img.SetVisible(false); },
       {0, Property::Visible}},
      {"tooltip",
       [&] { img.SetTooltip("tip"); },
       [&] { img.SetTooltip("other"); },
       {0, Property::Tooltip}},
      {"caption",
       [&] { lbl.SetCaption("text"); },
       [&] { lbl.SetCaption("other"); },
       {1, Property::Caption}},
      {"bold", [&] { lbl.SetBold(false); }, [&] { lbl.SetBold(true); }, {1, Property::Bold}},
      {"colour",
       [&] { lbl.SetForeColor({0}); },
       [&] { lbl.SetForeColor({0xFFFF00}); },
       {1, Property::ForeColor}},
      {"list index",
       [&] { list.SetListIndex(-1); },
       [&] { list.SetListIndex(1); },
       {2, Property::ListIndex}},
      {"list text",
       [&] { list.SetText("two"); },
       [&] { list.SetText("one"); },
       {2, Property::ListIndex}},
      {"accessible name",
       [&] { list.SetAccessibleName(""); },
       [&] { list.SetAccessibleName("Day"); },
       {2, Property::AccessibleName}},
      {"check", [&] { chk.SetValue(0); }, [&] { chk.SetValue(1); }, {3, Property::Value}},
  };
  for (const auto& c : cases) {
    // Drops what creating the window or an earlier row has reported.
    backend_.reports.clear();
    c.same();
    EXPECT_TRUE(backend_.reports.empty()) << c.what << " set to what it was";
    c.other();
    EXPECT_EQ(backend_.reports, std::vector<Report>{c.report}) << c.what << " changed";
    backend_.reports.clear();
    // The same call again now sets what is already shown, so it must stay silent.
    c.other();
    EXPECT_TRUE(backend_.reports.empty()) << c.what << " set again";
  }
}

// The probe of a window manager that refuses a place: refusals until the model gives up, then
// one move of the program's, then the same refusal again. Every backend asks the model, so each
// moves the window back as often: three times, and three times again after the program's move.
TEST_F(ModelReports, TheProgramsOwnPlacementForgetsTheRefusalsAndNothingElseDoes) {
  ReportFrm& w = W();
  ui::MoveBack& moveBack = ui::MoveBackOf(w);
  auto movesBack = [&] {
    int moves = 0;
    for (int refusal = 0; refusal < 5; ++refusal) moves += moveBack.Refused(0, 150) ? 1 : 0;
    return moves;
  };
  EXPECT_EQ(movesBack(), 3);
  EXPECT_TRUE(moveBack.GivenUp());

  // Neither a new caption nor a place the backend records is the program's placement.
  w.SetCaption("another");
  ui::input::Placed(w, 30, 0, w.Width(), w.Height());
  EXPECT_EQ(movesBack(), 0);

  struct Case {
    const char* name;
    void (*place)(ui::Window&);
  };
  for (const Case& c : {Case{"left", [](ui::Window& x) { x.SetLeft(x.Left() + 15); }},
                        Case{"top", [](ui::Window& x) { x.SetTop(x.Top()); }},
                        Case{"width", [](ui::Window& x) { x.SetWidth(x.Width() + 15); }},
                        Case{"height", [](ui::Window& x) { x.SetHeight(x.Height()); }},
                        Case{"display", [](ui::Window& x) { ui::input::DisplayChanged(x); }}}) {
    SCOPED_TRACE(c.name);
    c.place(w);
    EXPECT_FALSE(moveBack.GivenUp());
    EXPECT_EQ(movesBack(), 3);
  }
}

// The key order goes by tab index whatever the rows' order, and leaves out an image without one;
// a peer hears of the control that lost the focus and of the one that took it, so that it draws
// the mark again at both places.
TEST_F(ModelReports, TheKeysWalkTheTabIndexesAndThePeerRedrawsBothMarks) {
  KeyFrm& w = ui::Single<KeyFrm>::Get();
  ASSERT_TRUE(ui::HasKeyOrder(w));
  EXPECT_FALSE(ui::HasKeyOrder(W()));
  constexpr int kThird = 0, kOut = 1, kFirst = 2, kSecond = 3;
  const struct {
    int from, step, next;
  } walks[] = {{-1, 1, kFirst},       {-1, -1, kThird},    {kFirst, 1, kSecond},
               {kSecond, 1, kThird},  {kThird, 1, kFirst}, {kFirst, -1, kThird},
               {kThird, -1, kSecond}, {kOut, 1, kFirst}};
  for (const auto& walk : walks) {
    EXPECT_EQ(ui::NextInKeyOrder(w, walk.from, walk.step), walk.next)
        << "from " << walk.from << " by " << walk.step;
  }
  EXPECT_EQ(ui::NextInKeyOrder(W(), -1, 1), -1);

  backend_.reports.clear();
  EXPECT_TRUE(ui::input::KeyDown(w, ui::Key::Tab, 0));
  EXPECT_EQ(backend_.reports, (std::vector<Report>{{kFirst, Property::Focus}}));
  backend_.reports.clear();
  EXPECT_TRUE(ui::input::KeyDown(w, ui::Key::Right, 0));
  EXPECT_EQ(backend_.reports,
            (std::vector<Report>{{kFirst, Property::Focus}, {kSecond, Property::Focus}}));
  EXPECT_TRUE(ui::HasKeyFocus(w, kSecond));
  backend_.reports.clear();
  EXPECT_TRUE(ui::input::KeyDown(w, ui::Key::Escape, 0));
  EXPECT_EQ(backend_.reports, (std::vector<Report>{{kSecond, Property::Focus}}));
  EXPECT_EQ(ui::FocusOf(w), -1);
  // Keys with Ctrl or Alt, and a window whose controls take the keys, leave them to the system.
  EXPECT_FALSE(ui::input::KeyDown(w, ui::Key::Tab, ui::kAltMask));
  EXPECT_FALSE(ui::input::KeyDown(W(), ui::Key::Tab, 0));
}

// A dialog opened from the keys gives the keyboard back to the window whose key order had it,
// once, however its modal run ends; a window that takes the system's focus itself keeps its
// button's focus when it has a key order and holds none otherwise.
TEST_F(ModelReports, AModalDialogGivesTheKeyboardBackOnceAndTheWindowsOwnFocusKeepsItsButton) {
  KeyFrm& keyed = ui::Single<KeyFrm>::Get();
  ASSERT_TRUE(ui::input::KeyDown(keyed, ui::Key::Tab, 0));
  const struct {
    const char* how;
    bool closes;
  } runs[] = {{"closed within its run", true}, {"its run returning", false}};
  for (const auto& run : runs) {
    backend_.keyboardTaken = 0;
    backend_.duringModal = [&run](ui::Window& dialog) {
      if (run.closes) dialog.Close();
    };
    W().ShowModal();
    if (!run.closes) W().Close();
    EXPECT_EQ(backend_.keyboardTaken, 1) << run.how;
  }

  constexpr int kFirst = 2;
  backend_.reports.clear();
  EXPECT_TRUE(ui::input::GotFocus(keyed));
  EXPECT_TRUE(ui::HasKeyFocus(keyed, kFirst));
  ui::input::Focus(W(), 0);
  EXPECT_FALSE(ui::input::GotFocus(W()));
  EXPECT_EQ(ui::FocusOf(W()), -1);
  EXPECT_TRUE(backend_.reports.empty());
}

}  // namespace
