// The headless backend and its driver, on small windows of their own: virtual time, modal loops
// inside timer ticks, message boxes, activation, ending the program and window lifetimes.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/backend.h"
#include "ui/headless/driver.h"
#include "ui/window.h"

namespace {

using namespace std::chrono_literals;
using ui::ControlDesign;
using ui::Kind;
using ui::headless::Program;

// Runs small windows on the headless backend and checks what they did against a log stamped with
// virtual time. A test sets the switches that steer the window code, starts a Program with a main
// function, then feeds it input and time. Those calls come back to the test even while a handler
// still waits in a modal loop or a message box. The handlers write to one shared log, so the order
// and stamps of its entries show what ran and when. Log and switches are globals that outlive a
// Program, so the fixture resets them before a test.
const ui::LocalMoment kStart = ui::headless::Options{}.start;

// What the windows did, as "what@ms" with the virtual time since the start.
std::vector<std::string> gLog;

// The difference counts milliseconds, so a tick 950 ms after the start is stored as "day@950". The
// stamps rely on the program starting at the default moment of Options; another start would shift
// them all.
void Note(const std::string& what) {
  gLog.push_back(what + "@" + std::to_string((ui::Now() - kStart).count()));
}

// How the host window's button reacts.
enum class HostClick { EnableAction, Throw, CallServices, OpenDialog };
// Read at the moment of the click, so a test may change it between two clicks on the same window.
HostClick gHostClick = HostClick::EnableAction;
bool gActionStays = false;  // Action stays enabled after its run
bool gEndOnDay = false;     // the next DayTimer tick ends the program
// Kept outside the dialog because a reopened dialog is a new object, in which a member would count
// from zero again.
int gDialogLoads = 0;

// --- a dialog: fixed frame, centred, key preview; Enter closes it, its button shows a box ----

constexpr std::array<std::string_view, 3> kItems = {"one", "two", "three"};
// A control's id is its position here: OkBtn is 0, the two Opt buttons are 1 and 2, List is 4 and
// Note is 5. The range test uses these numbers directly, so a new or moved row changes them. Opt 0
// starts selected.
constexpr std::array kDialogControls = {
    ControlDesign{.kind = Kind::PushButton, .name = "OkBtn", .caption = "&OK", .tabIndex = 0},
    ControlDesign{.kind = Kind::OptionButton, .name = "Opt", .index = 0, .value = 1, .tabIndex = 1},
    ControlDesign{.kind = Kind::OptionButton, .name = "Opt", .index = 1, .tabIndex = 2},
    ControlDesign{.kind = Kind::CheckBox, .name = "Chk", .tabIndex = 3},
    ControlDesign{.kind = Kind::ComboBox, .name = "List", .items = kItems, .tabIndex = 4},
    ControlDesign{.kind = Kind::Label, .name = "Note"},
};
// The size enters the centring check of the placement test. Key preview lets the window's KeyDown
// see Enter although the keys are meant for its controls.
constexpr ui::WindowDesign kDialogDesign{.name = "DlgFrm",
                                         .caption = "Dialog",
                                         .border = ui::Border::FixedDialog,
                                         .startPosition = ui::StartPosition::CenterScreen,
                                         .width = 2400,
                                         .height = 1620,
                                         .keyPreview = true,
                                         .controls = kDialogControls};

// Ids of the Opt rows in kDialogControls, by array index: index 0 is id 1, index 1 is id 2. They
// are written by hand and must follow any reordering of those rows.
constexpr std::array<int, 2> kOptIds = {1, 2};

class DlgFrm : public ui::Window {
 public:
  DlgFrm() : ui::Window(kDialogDesign) {}
  static DlgFrm& Get() { return ui::Single<DlgFrm>::Get(); }
  ui::OptionButton Opt(int index) { return {*this, ui::FindControl(*this, "Opt", index)}; }
  // The same through the model's checked lookup, as the program's windows reach their arrays.
  ui::OptionButton OptMember(int index) { return {*this, ArrayMember(kOptIds, index)}; }

 protected:
  // Runs once for each dialog object, already when Get creates it and not first at Show: a test
  // that only calls Get finds "dlg load" in the log.
  void Load() override {
    ++gDialogLoads;
    Note("dlg load");
  }
  // Also reached when code selects an option button through SetValue, not only by a click of the
  // driver.
  void Click(int id) override {
    if (id == ui::FindControl(*this, "OkBtn")) {
      // Returns only when the box is dismissed, so the entry after it carries the time of the
      // dismissal: opened at 0 and dismissed at 950, it gives "after box@950".
      ui::MsgBox("Nothing to do", "Dialog");
      Note("after box");
    } else if (ui::StateOf(*this, id).design->kind == Kind::OptionButton) {
      Note("opt " + std::to_string(ControlIndex(id)));
    }
  }
  // The shift state is ignored, so Shift+Enter closes the dialog as well.
  void KeyDown(ui::Key key, int /*shift*/) override {
    if (key == ui::Key::Return) Close();
  }
};

// --- the host: a borderless bar with a button, a slow refresh and a 100 ms action timer ------

constexpr std::array kHostControls = {
    ControlDesign{.kind = Kind::Timer, .name = "Action", .interval = 100, .enabled = false},
    ControlDesign{.kind = Kind::Timer, .name = "DayTimer", .interval = 950},
    ControlDesign{.kind = Kind::Image, .name = "Btn", .width = 240, .height = 240},
    ControlDesign{.kind = Kind::Image, .name = "Hidden", .visible = false},
};
// No border and no start position are set, which the tests rely on: the close button is refused
// and the window stays at left 0 when shown.
constexpr ui::WindowDesign kHostDesign{
    .name = "HostFrm", .width = 4080, .height = 285, .controls = kHostControls};

// Carries the tests on nested loops: a click starts the Action timer, whose first tick opens a
// modal dialog and waits inside it while DayTimer goes on ticking.
class HostFrm : public ui::Window {
 public:
  HostFrm() : ui::Window(kHostDesign) {}
  static HostFrm& Get() { return ui::Single<HostFrm>::Get(); }

 protected:
  void Click(int id) override {
    if (id != ui::FindControl(*this, "Btn")) return;
    switch (gHostClick) {
      case HostClick::EnableAction:
        // The first tick comes one full interval after this call, so a click at 0 gives "action
        // begin@100".
        ui::Timer(*this, ui::FindControl(*this, "Action")).SetEnabled(true);
        break;
      case HostClick::Throw:
        throw std::runtime_error("a handler failed");
      case HostClick::CallServices:
        ui::SetStacking(*this, ui::Stacking::Topmost);
        ui::OpenTarget("mailto:someone@example.org");
        break;
      case HostClick::OpenDialog:
        DlgFrm::Get().Show();
        break;
    }
  }
  void LostFocus() override { Note("host lost"); }
  // DayTimer is handled first and returns; Action is the only other timer, so the rest needs no
  // check of the id.
  void Tick(int id) override {
    if (id == ui::FindControl(*this, "DayTimer")) {
      Note("day");
      // End does not come back here: it unwinds this tick and the loops it is nested in.
      if (gEndOnDay) ui::End();
      return;
    }
    ui::Timer action(*this, id);
    // Counted before the dialog opens, so just the first run is modal and later runs only leave a
    // log entry.
    if (++actionRuns_ == 1) {
      Note("action begin");
      // Holds this tick on the stack until the dialog closes; the lines below run at the time of
      // closing, not at the time the tick was due.
      DlgFrm::Get().ShowModal();
      Note("action end");
    } else {
      Note("action");
    }
    // Comes after the modal wait, so Action still reads as enabled while the dialog is open and
    // goes off only when the tick ends.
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

// Logs the name of the timer that ticked, which makes the order among several timers visible.
class TickFrm : public ui::Window {
 public:
  TickFrm() : ui::Window(kTickDesign) {}
  static TickFrm& Get() { return ui::Single<TickFrm>::Get(); }

 protected:
  void Click(int /*id*/) override {
    // Late starts disabled, and its 40 ms run from this call: enabled at 530, it ticks at 570 and
    // 610.
    ui::Timer(*this, ui::FindControl(*this, "Late")).SetEnabled(true);
  }
  void Tick(int id) override { Note(std::string(ui::StateOf(*this, id).design->name)); }
};

// --- a pop-up that closes when it loses the focus ----------------------------------------

constexpr std::array kPopControls = {
    ControlDesign{.kind = Kind::Label, .name = "Text"},
};
// Centred by design, but the place is taken only at the first Show; the placement test leaves it
// hidden to see that.
constexpr ui::WindowDesign kPopDesign{.name = "PopFrm",
                                      .startPosition = ui::StartPosition::CenterScreen,
                                      .width = 3975,
                                      .height = 2085,
                                      .controls = kPopControls};

class PopFrm : public ui::Window {
 public:
  PopFrm() : ui::Window(kPopDesign) {}
  static PopFrm& Get() { return ui::Single<PopFrm>::Get(); }

 protected:
  // The entry is made before Close, so a single "pop lost" also shows that closing does not raise
  // the event a second time.
  void LostFocus() override {
    Note("pop lost");
    Close();
  }
};

// --- a window that closes itself from its own timer tick ----------------------------------

constexpr std::array kSelfControls = {
    ControlDesign{.kind = Kind::Timer, .name = "Timer1", .interval = 50},
};
constexpr ui::WindowDesign kSelfDesign{.name = "SelfFrm", .controls = kSelfControls};

// Touches its own members after Close, which works only because the release of the object waits
// for the tick to return.
class SelfFrm : public ui::Window {
 public:
  SelfFrm() : ui::Window(kSelfDesign) {}
  static SelfFrm& Get() { return ui::Single<SelfFrm>::Get(); }

 protected:
  void Tick(int /*id*/) override {
    Close();
    // The object outlives its own close while the tick runs.
    ++ticks_;
    // Reads both a member and the model's caption after the close. The design gives no caption, so
    // the entry has a blank before its stamp.
    Note("self closed " + std::to_string(ticks_) + " " + std::string(Caption()));
  }

 private:
  int ticks_ = 0;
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

// Covers the order of ticks due at the same moment and the starting point of a timer enabled
// later.
TEST_F(HeadlessTest, TimersFireInVirtualTimeOrderEachAtItsOwnTime) {
  Program p;
  p.Start([] { TickFrm::Get().Show(); });
  EXPECT_TRUE(gLog.empty());
  // Five intervals of 100 and two of 250 fit into 500 ms, which makes seven ticks, each stamped
  // with its own due time and not with the end of the advance.
  p.Advance(500ms);
  // At 500 both are due: the timer created first fires first.
  EXPECT_EQ(gLog, (Log{"Fast@100", "Fast@200", "Slow@250", "Fast@300", "Fast@400", "Fast@500",
                       "Slow@500"}));
  EXPECT_EQ(p.Now(), kStart + 500ms);

  // A disabled timer never fired; enabling it starts one interval from now.
  gLog.clear();
  // Moves the clock to 530, between two Fast ticks, so that Late's ticks cannot fall together with
  // those of the others.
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
  // Action becomes due at 100 and its tick opens the dialog. Advance returns although that tick
  // has not.
  p.Advance(100ms);
  ASSERT_TRUE(p.Window("DlgFrm").has_value());
  EXPECT_TRUE(p.Window("DlgFrm")->modal);
  EXPECT_TRUE(p.Window("DlgFrm")->active);
  EXPECT_FALSE(p.Window("HostFrm")->takesInput);
  EXPECT_FALSE(p.Click("HostFrm", "Btn"));

  // Brings the clock to 5000. DayTimer ticks five times, the last at 5 x 950 = 4750, while Action
  // adds nothing because its first tick is still waiting.
  p.Advance(4900ms);
  EXPECT_EQ(gLog, (Log{"action begin@100", "dlg load@100", "host lost@100", "day@950", "day@1900",
                       "day@2850", "day@3800", "day@4750"}));
  EXPECT_TRUE(p.Control("HostFrm", "Action")->timerEnabled);

  // Enter through the dialog's key preview closes it; the tick resumes where it waited.
  ASSERT_TRUE(p.PressKey(ui::Key::Return));
  EXPECT_FALSE(p.Exists("DlgFrm"));
  // The tick resumes inside PressKey, at the current time, without a further Advance.
  EXPECT_EQ(gLog.back(), "action end@5000");
  EXPECT_FALSE(p.Control("HostFrm", "Action")->timerEnabled);
  EXPECT_TRUE(p.Window("HostFrm")->takesInput);
  EXPECT_EQ(p.ActiveWindow(), "HostFrm");
}

TEST_F(HeadlessTest, LongTickResumesAfterTheCloseButtonAndFiresOnceBeforeKeepingItsPeriod) {
  // Leaves Action enabled after its long tick, so that what follows the delay can be seen.
  gActionStays = true;
  Program p;
  p.Start([] { HostFrm::Get().Show(); });
  ASSERT_TRUE(p.Click("HostFrm", "Btn"));
  p.Advance(1000ms);
  EXPECT_TRUE(p.Window("DlgFrm")->modal);
  ASSERT_TRUE(p.CloseWindow("DlgFrm"));
  EXPECT_FALSE(p.Exists("DlgFrm"));
  // The tick due at 100 returned at 1000: the next one comes at once, then every 100 ms.
  p.Advance(200ms);
  // The ticks missed between 100 and 1000 are not made up one by one: a single tick comes at 1000,
  // and the next are due at 1100 and 1200.
  EXPECT_EQ(gLog, (Log{"action begin@100", "dlg load@100", "host lost@100", "day@950",
                       "action end@1000", "action@1000", "action@1100", "action@1200"}));
}

TEST_F(HeadlessTest, MessageBoxBlocksEveryWindowUntilDismissedWhileTimersTick) {
  Program p;
  // Start returns while main still waits in ShowModal, so "main done" appears only once the dialog
  // closes near the end of the test.
  p.Start([] {
    HostFrm::Get().Show();
    DlgFrm::Get().ShowModal();
    Note("main done");
  });
  EXPECT_TRUE(p.Window("DlgFrm")->takesInput);
  EXPECT_FALSE(p.Window("HostFrm")->takesInput);
  EXPECT_FALSE(p.DismissMessageBox());

  ASSERT_TRUE(p.Click("DlgFrm", "OkBtn"));
  EXPECT_TRUE(p.MessageBoxOpen());
  ASSERT_EQ(p.MessageBoxes().size(), 1u);
  EXPECT_EQ(p.MessageBoxes()[0].prompt, "Nothing to do");
  EXPECT_EQ(p.MessageBoxes()[0].title, "Dialog");
  EXPECT_FALSE(p.Window("DlgFrm")->takesInput);
  // Enter is refused while the box is open: it neither dismisses the box nor reaches the dialog,
  // which it would close.
  EXPECT_FALSE(p.PressKey(ui::Key::Return));
  EXPECT_FALSE(p.Click("DlgFrm", "OkBtn"));
  p.Advance(950ms);
  EXPECT_EQ(gLog.back(), "day@950");

  // Dismissed, the box hands input back to the modal dialog, not to the host.
  ASSERT_TRUE(p.DismissMessageBox());
  EXPECT_FALSE(p.MessageBoxOpen());
  EXPECT_EQ(gLog.back(), "after box@950");
  EXPECT_TRUE(p.Window("DlgFrm")->takesInput);
  EXPECT_FALSE(p.Window("HostFrm")->takesInput);
  EXPECT_FALSE(p.DismissMessageBox());

  ASSERT_TRUE(p.PressKey(ui::Key::Return, ui::kShiftMask));
  EXPECT_EQ(gLog.back(), "main done@950");
  EXPECT_TRUE(p.Window("HostFrm")->takesInput);
  // The record keeps a box after its dismissal, so it counts the boxes shown and not those open.
  EXPECT_EQ(p.MessageBoxes().size(), 1u);
}

TEST_F(HeadlessTest, EndInsideNestedLoopsUnwindsEverythingAndStopsTheProgram) {
  Program p;
  p.Start([] { HostFrm::Get().Show(); });
  ASSERT_TRUE(p.Click("HostFrm", "Btn"));
  p.Advance(100ms);
  ASSERT_TRUE(p.Click("DlgFrm", "OkBtn"));  // a message box over the modal dialog in the tick
  ASSERT_TRUE(p.MessageBoxOpen());
  gEndOnDay = true;
  // Would end at 1100, but the DayTimer tick at 950 ends the program and the clock stays there.
  p.Advance(1000ms);

  EXPECT_TRUE(p.Ended());
  EXPECT_EQ(gLog.back(), "day@950");  // nothing after the end ran: no "after box", no "action end"
  EXPECT_EQ(p.Now(), kStart + 950ms);
  EXPECT_FALSE(p.Click("HostFrm", "Btn"));
  EXPECT_FALSE(p.PressKey(ui::Key::Return));
  EXPECT_FALSE(p.DismissMessageBox());
  // After the end the clock stands still, so no timer can come due.
  p.Advance(5000ms);
  EXPECT_EQ(p.Now(), kStart + 950ms);
  EXPECT_EQ(gLog.back(), "day@950");
}

TEST_F(HeadlessTest, EndDuringStartReturnsFromStartWithTheProgramEnded) {
  Program p;
  p.Start([] {
    HostFrm::Get().Show();
    // Ends the program from main itself, with no event loop around it; Start still returns
    // normally to the test.
    ui::End();
  });
  EXPECT_TRUE(p.Ended());
  EXPECT_FALSE(p.Click("HostFrm", "Btn"));
  EXPECT_TRUE(p.Window("HostFrm")->shown);         // the state at the end stays readable
  EXPECT_THROW(Program second, std::logic_error);  // one program at a time
}

TEST_F(HeadlessTest, DestroyingTheProgramInsideNestedLoopsJoinsAndReleasesEverything) {
  {
    // The inner scope destroys the program while a tick, a modal dialog and a message box are all
    // waiting.
    Program p;
    p.Start([] { HostFrm::Get().Show(); });
    ASSERT_TRUE(p.Click("HostFrm", "Btn"));
    p.Advance(100ms);
    ASSERT_TRUE(p.Click("DlgFrm", "OkBtn"));
    ASSERT_TRUE(p.MessageBoxOpen());
  }
  EXPECT_TRUE(ui::LiveWindows().empty());
  EXPECT_FALSE(ui::Single<HostFrm>::Exists());
  EXPECT_FALSE(ui::Single<DlgFrm>::Exists());
  // Neither "after box" nor "action end" was added, so the waiting handlers were unwound and not
  // resumed.
  EXPECT_EQ(gLog.back(), "host lost@100");
  EXPECT_THROW(ui::TheBackend(), ui::ProgramError);

  // A program after it starts from nothing.
  Program again;
  again.Start([] { HostFrm::Get().Show(); });
  EXPECT_EQ(again.CreationOrder(), (Log{"HostFrm"}));
}

TEST_F(HeadlessTest, ActivationChangesRaiseLostFocusOnceOnThePreviousWindow) {
  Program p;
  // The second Show takes the activation from the host, which gives the first "host lost". Nothing
  // advances the clock in this test, so all entries stay at 0.
  p.Start([] {
    HostFrm::Get().Show();
    PopFrm::Get().Show();
  });
  EXPECT_EQ(p.ActiveWindow(), "PopFrm");
  EXPECT_EQ(gLog, (Log{"host lost@0"}));

  // A click on the host activates it first: the pop-up loses the focus and closes.
  ASSERT_TRUE(p.Click("HostFrm", "Btn"));
  EXPECT_FALSE(p.Exists("PopFrm"));
  EXPECT_EQ(p.ActiveWindow(), "HostFrm");
  EXPECT_TRUE(p.Activate("HostFrm"));  // active already: nothing happens
  EXPECT_EQ(gLog, (Log{"host lost@0", "pop lost@0"}));

  p.ActivateOtherProgram();
  EXPECT_EQ(p.ActiveWindow(), std::nullopt);
  EXPECT_FALSE(p.PressKey(ui::Key::Escape));  // no window of ours is active
  // No window of the program is active any more, so the second call adds no further "host lost".
  p.ActivateOtherProgram();
  EXPECT_TRUE(p.Activate("HostFrm"));
  EXPECT_EQ(gLog, (Log{"host lost@0", "pop lost@0", "host lost@0"}));
}

TEST_F(HeadlessTest, ClosingTheActiveWindowHandsActivationToThePreviousOne) {
  gHostClick = HostClick::OpenDialog;
  Program p;
  p.Start([] { HostFrm::Get().Show(); });
  ASSERT_TRUE(p.Click("HostFrm", "Btn"));
  EXPECT_EQ(p.ActiveWindow(), "DlgFrm");
  ASSERT_TRUE(p.CloseWindow("DlgFrm"));
  EXPECT_EQ(p.ActiveWindow(), "HostFrm");
  // The load comes first because Get creates the dialog before Show makes it active.
  EXPECT_EQ(gLog, (Log{"dlg load@0", "host lost@0"}));  // handing back raises nothing
}

TEST_F(HeadlessTest, WindowClosedInsideItsOwnTickIsReleasedAfterTheTickAndNeverTicksAgain) {
  Program p;
  p.Start([] { SelfFrm::Get().Show(); });
  // Ten intervals of 50 ms would fit in here; the log holds only the first tick, in which the
  // window closed itself.
  p.Advance(500ms);
  EXPECT_EQ(gLog, (Log{"self closed 1 @50"}));
  EXPECT_FALSE(p.Exists("SelfFrm"));
  EXPECT_FALSE(ui::Single<SelfFrm>::Exists());
  EXPECT_EQ(p.ActiveWindow(), std::nullopt);
}

TEST_F(HeadlessTest, OptionButtonsRaiseClickOnceWhenTheirValueChanges) {
  Program p;
  p.Start([] {
    DlgFrm& dialog = DlgFrm::Get();
    // The design selects Opt 0, so this is a real change and raises a click.
    dialog.Opt(1).SetValue(true);
    dialog.Opt(1).SetValue(true);   // selected already: no click
    dialog.Opt(1).SetValue(false);  // clearing raises nothing
    dialog.Opt(0).SetValue(true);
    dialog.Opt(0).SetValue(true);
    dialog.Show();
  });
  EXPECT_EQ(gLog, (Log{"dlg load@0", "opt 1@0", "opt 0@0"}));
  EXPECT_EQ(p.Control("DlgFrm", "Opt", 0)->value, 1);
  EXPECT_EQ(p.Control("DlgFrm", "Opt", 1)->value, 0);

  ASSERT_TRUE(p.ChooseOption("DlgFrm", "Opt", 1));
  // Choosing the selected button again is accepted as input, but the log gains only one entry for
  // the two calls.
  ASSERT_TRUE(p.ChooseOption("DlgFrm", "Opt", 1));
  EXPECT_EQ(gLog, (Log{"dlg load@0", "opt 1@0", "opt 0@0", "opt 1@0"}));
  EXPECT_EQ(p.Control("DlgFrm", "Opt", 0)->value, 0);
  EXPECT_EQ(p.Control("DlgFrm", "Opt", 1)->value, 1);
  EXPECT_TRUE(p.Control("DlgFrm", "Opt", 1)->focused);
}

TEST_F(HeadlessTest, ReopeningAClosedWindowCreatesItAfreshAndLoadsItAgain) {
  gHostClick = HostClick::OpenDialog;
  Program p;
  p.Start([] { HostFrm::Get().Show(); });
  ASSERT_TRUE(p.Click("HostFrm", "Btn"));
  // Kept to show that the reopened dialog has a new handle, not the old one again.
  const std::intptr_t firstHandle = p.Window("DlgFrm")->handle;
  ASSERT_TRUE(p.SetCheck("DlgFrm", "Chk", 1));
  ASSERT_TRUE(p.Choose("DlgFrm", "List", 2));
  EXPECT_EQ(p.Control("DlgFrm", "Chk")->value, 1);
  EXPECT_EQ(p.Control("DlgFrm", "List")->listIndex, 2);
  ASSERT_TRUE(p.CloseWindow("DlgFrm"));
  EXPECT_FALSE(p.Exists("DlgFrm"));
  EXPECT_FALSE(p.Control("DlgFrm", "Chk").has_value());

  ASSERT_TRUE(p.Click("HostFrm", "Btn"));
  EXPECT_EQ(gDialogLoads, 2);
  // The closed dialog keeps its entry, so its name appears once for each creation.
  EXPECT_EQ(p.CreationOrder(), (Log{"HostFrm", "DlgFrm", "DlgFrm"}));
  EXPECT_NE(p.Window("DlgFrm")->handle, firstHandle);
  EXPECT_EQ(p.Control("DlgFrm", "Chk")->value, 0);
  EXPECT_EQ(p.Control("DlgFrm", "List")->listIndex, -1);
}

TEST_F(HeadlessTest, ServicesAreRecordedAndWindowsPlaced) {
  gHostClick = HostClick::CallServices;
  Program p({.screenWidth = 19200, .screenHeight = 14400});
  p.Start([] {
    HostFrm::Get().Show();
    // Get alone creates the window, with a handle but not shown.
    PopFrm::Get();
  });
  ASSERT_TRUE(p.Click("HostFrm", "Btn"));
  const std::intptr_t host = p.Window("HostFrm")->handle;
  const std::intptr_t pop = p.Window("PopFrm")->handle;
  EXPECT_NE(host, 0);
  EXPECT_NE(pop, 0);
  EXPECT_NE(host, pop);
  ASSERT_EQ(p.StackingCalls().size(), 1u);
  const ui::headless::StackingCall call = p.StackingCalls()[0];
  EXPECT_EQ(call.window, host);
  EXPECT_EQ(call.stacking, ui::Stacking::Topmost);
  EXPECT_EQ(p.OpenedTargets(), (Log{"mailto:someone@example.org"}));

  // A centred window takes its place when first shown; a manual one keeps it.
  EXPECT_EQ(p.Window("HostFrm")->left, 0);
  EXPECT_FALSE(p.Window("PopFrm")->shown);
  EXPECT_EQ(p.Window("PopFrm")->left, 0);
  gHostClick = HostClick::OpenDialog;
  ASSERT_TRUE(p.Click("HostFrm", "Btn"));
  // (19200 - 2400) / 2 = 8400 from the left, and likewise (14400 - 1620) / 2 = 6390 from the top.
  EXPECT_EQ(p.Window("DlgFrm")->left, (19200 - 2400) / 2);
  EXPECT_EQ(p.Window("DlgFrm")->top, (14400 - 1620) / 2);
}

TEST_F(HeadlessTest, InputIsRefusedWhereAPersonCouldNotGiveIt) {
  Program p;
  p.Start([] {
    HostFrm::Get().Show();
    DlgFrm::Get();  // loaded, hidden
  });
  EXPECT_FALSE(p.Click("NoFrm", "Btn"));
  EXPECT_FALSE(p.Click("DlgFrm", "OkBtn"));  // hidden window
  EXPECT_FALSE(p.Click("HostFrm", "NoSuchControl"));
  EXPECT_FALSE(p.Click("HostFrm", "Hidden"));  // hidden control
  // A timer is a control of the window too, but nothing a person could click.
  EXPECT_FALSE(p.Click("HostFrm", "DayTimer"));
  EXPECT_FALSE(p.Click("HostFrm", "Btn", 0));  // not an array
  EXPECT_FALSE(p.CloseWindow("HostFrm"));      // no title bar, no close button
  EXPECT_FALSE(p.Focus("HostFrm", "Btn"));     // an image takes no focus
  EXPECT_FALSE(p.Choose("HostFrm", "Btn", 0));
  EXPECT_FALSE(p.Activate("DlgFrm"));
  EXPECT_TRUE(p.MouseMove("HostFrm", ""));
  EXPECT_EQ(p.ActiveWindow(), "HostFrm");
  // The one entry comes from creating the dialog in main; the refused inputs left no trace.
  EXPECT_EQ(gLog, (Log{"dlg load@0"}));
}

TEST_F(HeadlessTest, ListAndCheckInputKeepsToTheControlsRange) {
  gHostClick = HostClick::OpenDialog;
  Program p;
  p.Start([] { HostFrm::Get().Show(); });
  ASSERT_TRUE(p.Click("HostFrm", "Btn"));
  // List holds three items, so 0 to 2 can be chosen; 3 and -1 are the nearest values outside.
  EXPECT_FALSE(p.Choose("DlgFrm", "List", 3));
  EXPECT_FALSE(p.Choose("DlgFrm", "List", -1));
  EXPECT_FALSE(p.SetCheck("DlgFrm", "List", 1));
  ASSERT_TRUE(p.Choose("DlgFrm", "List", 0));
  EXPECT_TRUE(p.Control("DlgFrm", "List")->focused);
  // A click toggles the box: 0 becomes 1 here, and the second click brings it back to 0.
  ASSERT_TRUE(p.Click("DlgFrm", "Chk"));
  EXPECT_EQ(p.Control("DlgFrm", "Chk")->value, 1);
  ASSERT_TRUE(p.Click("DlgFrm", "Chk"));
  EXPECT_EQ(p.Control("DlgFrm", "Chk")->value, 0);
  ASSERT_TRUE(p.Focus("DlgFrm", "OkBtn"));
  EXPECT_TRUE(p.Control("DlgFrm", "OkBtn")->focused);
  EXPECT_FALSE(p.Control("DlgFrm", "Chk")->focused);
}

TEST_F(HeadlessTest, AnExceptionEscapingAHandlerReachesTheTestAndTheProgramGoesOn) {
  gHostClick = HostClick::Throw;
  Program p;
  p.Start([] { HostFrm::Get().Show(); });
  EXPECT_THROW(p.Click("HostFrm", "Btn"), std::runtime_error);
  // Shows that timers still run after the exception has passed through Click.
  p.Advance(950ms);
  EXPECT_EQ(gLog, (Log{"day@950"}));
  EXPECT_FALSE(p.Ended());
}

TEST_F(HeadlessTest, AnExceptionEscapingMainReachesTheTestFromStart) {
  Program p;
  EXPECT_THROW(p.Start([] {
    HostFrm::Get().Show();
    throw std::runtime_error("main failed");
  }),
               std::runtime_error);
  // Main failed after the host was shown, so the window takes no click although the program does
  // not count as ended.
  EXPECT_FALSE(p.Click("HostFrm", "Btn"));
  EXPECT_FALSE(p.Ended());
}

// A control, array member or list item that does not exist is a misuse by the window code: the
// model throws the program's own error naming it, with which a backend ends the program.
TEST_F(HeadlessTest, AnIndexOutsideAWindowIsAProgramErrorNamingIt) {
  // A plain function pointer takes only lambdas without captures, so each case reaches the dialog
  // through Get.
  struct Case {
    void (*misuse)();
    const char* message;
  };
  for (const Case& c : {
           // Six controls have the ids 0 to 5, so 6 is the first id outside and -1 the nearest
           // below.
           Case{[] { (void)ui::StateOf(DlgFrm::Get(), 6); }, "DlgFrm: no control 6"},
           Case{[] { (void)ui::StateOf(DlgFrm::Get(), -1); }, "DlgFrm: no control -1"},
           Case{[] { (void)ui::ComboBox(DlgFrm::Get(), 4).List(3); }, "DlgFrm: no List item 3"},
           Case{[] { (void)DlgFrm::Get().OptMember(2); }, "DlgFrm: no Opt index 2"},
           Case{[] { (void)DlgFrm::Get().OptMember(-1); }, "DlgFrm: no Opt index -1"},
       }) {
    // Made anew in each round, since only one program may exist at a time and a case must not see
    // the dialog of the one before.
    Program p;
    try {
      p.Start(c.misuse);
      // Reached only when the misuse throws nothing; without it such a case would pass unnoticed.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const ui::ProgramError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // Inside the ranges the same calls reach their controls.
  Program p;
  // Index 1 leads through kOptIds to id 2, and item 2 is the last of the three in the list.
  p.Start([] {
    DlgFrm::Get().OptMember(1).SetValue(true);
    Note(ui::ComboBox(DlgFrm::Get(), 4).List(2));
  });
  EXPECT_EQ(p.Control("DlgFrm", "Opt", 1)->value, 1);
  EXPECT_EQ(gLog.back(), "three@0");
}

}  // namespace
