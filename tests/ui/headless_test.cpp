// The headless backend and its driver, on small windows of their own: virtual time, modal loops
// inside timer ticks, message boxes, activation, ending the program and window lifetimes.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/headless/driver.h"
#include "ui/ui.h"

namespace {

using namespace std::chrono_literals;
using ui::ControlDesign;
using ui::Kind;
using ui::headless::Program;

const ui::LocalMoment kStart = ui::headless::Options{}.start;

// What the windows did, as "what@ms" with the virtual time since the start.
std::vector<std::string> gLog;

void Note(const std::string& what) {
  gLog.push_back(what + "@" + std::to_string((ui::Now() - kStart).count()));
}

// How the host window's button reacts.
enum class HostClick { EnableAction, Throw, CallServices, OpenDialog };
HostClick gHostClick = HostClick::EnableAction;
bool gActionStays = false;  // Action stays enabled after its run
bool gEndOnDay = false;     // the next DayTimer tick ends the program
int gDialogLoads = 0;

// --- a dialog: fixed frame, centred, key preview; Enter closes it, its button shows a box ----

constexpr std::array<std::string_view, 3> kItems = {"one", "two", "three"};
constexpr std::array kDialogControls = {
    ControlDesign{.kind = Kind::PushButton, .name = "OkBtn", .caption = "&OK", .tabIndex = 0},
    ControlDesign{.kind = Kind::OptionButton, .name = "Opt", .index = 0, .value = 1, .tabIndex = 1},
    ControlDesign{.kind = Kind::OptionButton, .name = "Opt", .index = 1, .tabIndex = 2},
    ControlDesign{.kind = Kind::CheckBox, .name = "Chk", .tabIndex = 3},
    ControlDesign{.kind = Kind::ComboBox, .name = "List", .items = kItems, .tabIndex = 4},
    ControlDesign{.kind = Kind::Label, .name = "Note"},
};
constexpr ui::WindowDesign kDialogDesign{.name = "DlgFrm",
                                         .caption = "Dialog",
                                         .border = ui::Border::FixedDialog,
                                         .startPosition = ui::StartPosition::CenterScreen,
                                         .width = 2400,
                                         .height = 1620,
                                         .keyPreview = true,
                                         .controls = kDialogControls};

class DlgFrm : public ui::Window {
 public:
  DlgFrm() : ui::Window(kDialogDesign) {}
  static DlgFrm& Get() { return ui::Single<DlgFrm>::Get(); }
  ui::OptionButton Opt(int index) { return {*this, FindControl("Opt", index)}; }

 protected:
  void Load() override {
    ++gDialogLoads;
    Note("dlg load");
  }
  void Click(int id) override {
    if (id == FindControl("OkBtn")) {
      ui::MsgBox("Nothing to do", "Dialog");
      Note("after box");
    } else if (Control(id).design->kind == Kind::OptionButton) {
      Note("opt " + std::to_string(ControlIndex(id)));
    }
  }
  void KeyDown(int keyCode, int /*shift*/) override {
    if (keyCode == ui::kKeyReturn) Close();
  }
};

// --- the host: a borderless bar with a button, a slow refresh and a 100 ms action timer ------

constexpr std::array kHostControls = {
    ControlDesign{.kind = Kind::Timer, .name = "Action", .interval = 100, .enabled = false},
    ControlDesign{.kind = Kind::Timer, .name = "DayTimer", .interval = 950},
    ControlDesign{.kind = Kind::Image, .name = "Btn", .width = 240, .height = 240},
    ControlDesign{.kind = Kind::Image, .name = "Hidden", .visible = false},
};
constexpr ui::WindowDesign kHostDesign{
    .name = "HostFrm", .width = 4080, .height = 285, .controls = kHostControls};

class HostFrm : public ui::Window {
 public:
  HostFrm() : ui::Window(kHostDesign) {}
  static HostFrm& Get() { return ui::Single<HostFrm>::Get(); }

 protected:
  void Click(int id) override {
    if (id != FindControl("Btn")) return;
    switch (gHostClick) {
      case HostClick::EnableAction:
        ui::Timer(*this, FindControl("Action")).SetEnabled(true);
        break;
      case HostClick::Throw:
        throw std::runtime_error("a handler failed");
      case HostClick::CallServices:
        ui::SetWindowPos(Handle(), -1, 0, 0, 0, 0, ui::kSwpNoMove | ui::kSwpNoSize);
        ui::Shell("Start mailto:someone@example.org");
        break;
      case HostClick::OpenDialog:
        DlgFrm::Get().Show();
        break;
    }
  }
  void LostFocus() override { Note("host lost"); }
  void Tick(int id) override {
    if (id == FindControl("DayTimer")) {
      Note("day");
      if (gEndOnDay) ui::End();
      return;
    }
    ui::Timer action(*this, id);
    if (++actionRuns_ == 1) {
      Note("action begin");
      DlgFrm::Get().ShowModal();
      Note("action end");
    } else {
      Note("action");
    }
    if (!gActionStays) action.SetEnabled(false);
  }

 private:
  int actionRuns_ = 0;
};

// --- timers in virtual time ----------------------------------------------------------------

constexpr std::array kTickControls = {
    ControlDesign{.kind = Kind::Timer, .name = "Fast", .interval = 100},
    ControlDesign{.kind = Kind::Timer, .name = "Slow", .interval = 250},
    ControlDesign{.kind = Kind::Timer, .name = "Late", .interval = 40, .enabled = false},
    ControlDesign{.kind = Kind::Label, .name = "Go"},
};
constexpr ui::WindowDesign kTickDesign{.name = "TickFrm", .controls = kTickControls};

class TickFrm : public ui::Window {
 public:
  TickFrm() : ui::Window(kTickDesign) {}
  static TickFrm& Get() { return ui::Single<TickFrm>::Get(); }

 protected:
  void Click(int /*id*/) override { ui::Timer(*this, FindControl("Late")).SetEnabled(true); }
  void Tick(int id) override { Note(std::string(Control(id).design->name)); }
};

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    gHostClick = HostClick::EnableAction;
    gActionStays = false;
    gEndOnDay = false;
    gDialogLoads = 0;
  }
  using Log = std::vector<std::string>;
};

TEST_F(HeadlessTest, TimersFireInVirtualTimeOrderEachAtItsOwnTime) {
  Program p;
  p.Start([] { TickFrm::Get().Show(); });
  EXPECT_TRUE(gLog.empty());
  p.Advance(500ms);
  // At 500 both are due: the timer created first fires first.
  EXPECT_EQ(gLog, (Log{"Fast@100", "Fast@200", "Slow@250", "Fast@300", "Fast@400", "Fast@500",
                       "Slow@500"}));
  EXPECT_EQ(p.Now(), kStart + 500ms);

  // A disabled timer never fired; enabling it starts one interval from now.
  gLog.clear();
  p.Advance(30ms);
  ASSERT_TRUE(p.Click("TickFrm", "Go"));
  p.Advance(80ms);
  EXPECT_EQ(gLog, (Log{"Late@570", "Fast@600", "Late@610"}));
  EXPECT_EQ(p.Now(), kStart + 610ms);
}

TEST_F(HeadlessTest, ModalDialogInsideATickKeepsOtherTimersTickingWithoutReentry) {
  Program p;
  p.Start([] { HostFrm::Get().Show(); });
  ASSERT_TRUE(p.Click("HostFrm", "Btn"));
  p.Advance(100ms);
  ASSERT_TRUE(p.Window("DlgFrm").has_value());
  EXPECT_TRUE(p.Window("DlgFrm")->modal);
  EXPECT_TRUE(p.Window("DlgFrm")->active);
  EXPECT_FALSE(p.Window("HostFrm")->takesInput);
  EXPECT_FALSE(p.Click("HostFrm", "Btn"));

  p.Advance(4900ms);
  EXPECT_EQ(gLog, (Log{"action begin@100", "dlg load@100", "host lost@100", "day@950", "day@1900",
                       "day@2850", "day@3800", "day@4750"}));
  EXPECT_TRUE(p.Control("HostFrm", "Action")->timerEnabled);

  // Enter through the dialog's key preview closes it; the tick resumes where it waited.
  ASSERT_TRUE(p.PressKey(ui::kKeyReturn));
  EXPECT_FALSE(p.Exists("DlgFrm"));
  EXPECT_EQ(gLog.back(), "action end@5000");
  EXPECT_FALSE(p.Control("HostFrm", "Action")->timerEnabled);
  EXPECT_TRUE(p.Window("HostFrm")->takesInput);
  EXPECT_EQ(p.ActiveWindow(), "HostFrm");
}

}  // namespace
