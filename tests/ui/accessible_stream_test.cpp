// The model's stream of what a screen reader is told, on a small window of its own: parts that
// come and go, an image that is no part, a window not shown, and nothing worked out while no
// reader listens.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "support/recording_backend.h"
#include "ui/accessible_tree.h"
#include "ui/backend.h"
#include "ui/window.h"

namespace {

using ui::ControlDesign;
using ui::Kind;
using What = ui::AccessibleChange::What;

constexpr std::array<std::string_view, 2> kItems = {"one", "two"};
constexpr std::array kControls = {
    ControlDesign{.kind = Kind::Label, .name = "Title", .top = 0, .height = 200, .caption = "A"},
    ControlDesign{.kind = Kind::Label, .name = "Note", .top = 300, .height = 200, .caption = "B"},
    ControlDesign{.kind = Kind::Image, .name = "Art", .top = 600, .width = 100, .height = 100},
    ControlDesign{.kind = Kind::ComboBox,
                  .name = "List",
                  .top = 900,
                  .width = 600,
                  .height = 300,
                  .items = kItems,
                  .tabIndex = 0},
};
constexpr ui::WindowDesign kDesign{.name = "StreamFrm", .controls = kControls};

class StreamFrm : public ui::Window {
 public:
  StreamFrm() : ui::Window(kDesign) {}
};

// Writes down what it hears; listens only when told to.
class Recorder final : public ui::AccessibleListener {
 public:
  bool listening = true;
  mutable int asked = 0;
  std::vector<ui::AccessibleChange> heard;
  bool Listening() const override {
    ++asked;
    return listening;
  }
  void Heard(const ui::Window&, const ui::AccessibleChange& change) override {
    heard.push_back(change);
  }
};

class AccessibleStream : public ::testing::Test {
 protected:
  AccessibleStream() {
    ui::SetBackend(&backend_);
    ui::SetAccessibleListener(&recorder_);
  }
  ~AccessibleStream() override {
    ui::DestroyAllWindows();
    ui::SetAccessibleListener(nullptr);
    ui::SetBackend(nullptr);
  }
  StreamFrm& W() { return ui::Single<StreamFrm>::Get(); }
  std::vector<What> Kinds() const {
    std::vector<What> kinds;
    for (const ui::AccessibleChange& change : recorder_.heard) kinds.push_back(change.what);
    return kinds;
  }
  test::RecordingBackend backend_;
  Recorder recorder_;
};

TEST_F(AccessibleStream, AWindowNotShownTellsNothingAndItsShowingIsTold) {
  StreamFrm& w = W();
  ui::Label(w, ui::FindControl(w, "Note")).SetCaption("changed before showing");
  EXPECT_TRUE(recorder_.heard.empty());
  w.Show();
  EXPECT_EQ(Kinds(), (std::vector<What>{What::Shown}));
}

// A label renamed is told by its name; one that loses its text leaves the window's parts; an
// image without a tooltip is no part and tells nothing.
TEST_F(AccessibleStream, ALabelThatLosesItsTextChangesThePartsAndAPictureWithoutTipNothing) {
  StreamFrm& w = W();
  w.Show();
  recorder_.heard.clear();
  ui::Label note(w, ui::FindControl(w, "Note"));
  note.SetCaption("renamed");
  // Of several texts, the first names the window that has no title.
  EXPECT_EQ(ui::BuildAccessibleTree(w).front().name, "A");
  note.SetCaption("");
  ui::Image(w, ui::FindControl(w, "Art")).SetVisible(false);
  ASSERT_EQ(Kinds(), (std::vector<What>{What::Name, What::Parts}));
  EXPECT_EQ(recorder_.heard[0].node, 2);
}

// While no reader listens a control's change costs the one question and tells nothing; windows
// shown and closed are told all the same, as a bridge keeps its objects by them.
TEST_F(AccessibleStream, WhileNobodyListensOnlyWindowsComingAndGoingAreTold) {
  recorder_.listening = false;
  StreamFrm& w = W();
  w.Show();
  recorder_.asked = 0;
  ui::Label(w, ui::FindControl(w, "Title")).SetCaption("C");
  ui::ComboBox list(w, ui::FindControl(w, "List"));
  list.SetListIndex(1);
  ui::input::Focus(w, ui::FindControl(w, "List"));
  EXPECT_EQ(recorder_.asked, 3);
  w.Close();
  EXPECT_EQ(Kinds(), (std::vector<What>{What::Shown, What::Closed}));
}

// A listener that comes once a window is shown (a bridge that joined late) hears that window's
// activation and closing, though its value never changed.
TEST_F(AccessibleStream, AListenerThatComesLateHearsAShownWindowActivatedAndClosed) {
  ui::SetAccessibleListener(nullptr);
  StreamFrm& w = W();
  w.Show();
  ui::SetAccessibleListener(&recorder_);
  ui::accessible::Active(w, true);
  w.Close();
  EXPECT_EQ(Kinds(), (std::vector<What>{What::Activated, What::Deactivated, What::Closed}));
}

}  // namespace
