// The sticker on the whole program: its creation, the refresh and stacking timers, and its four
// buttons carried out by the Action timer.
#include "sticker/clock_frm.h"

#include "core/settings.h"
#include "resources/pictures.h"
#include "support/behaviour_fixture.h"

namespace behaviour_test {
namespace {

using namespace std::chrono;

// The temporary wrapper is gone once this returns, so the comparisons below rely on the handle
// identifying the picture data it was made from, not the wrapper object.
std::uintptr_t HandleOf(const resources::PictureData& picture) {
  return ui::Picture(&picture).Handle();
}

using StickerTest = ProgramTest;

// One moment and the exact text the sticker must show at it. Spaces count: a running countdown
// ends in a space, while the all-zero text from the target's midnight on starts with one instead.
struct TextCase {
  const char* name;
  ui::LocalMoment now;
  year_month_day target;
  std::uint8_t language;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of TextCase; failures then show the case's name instead of raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class StickerTextTest : public ProgramTest, public ::testing::WithParamInterface<TextCase> {};

// The text is read without advancing the clock, so it is the one set at creation and not the work
// of a refresh tick.
TEST_P(StickerTextTest, FirstTextIsTheTimeLeftAtCreation) {
  const TextCase& c = GetParam();
  WriteSettings(Record(c.target, -1, c.language));
  Start(c.now);
  EXPECT_EQ(StickerText(), c.text);
}

// The count runs to one second before the target's midnight. For 14:25:10 three days ahead, 86399
// - 51910 = 34489 seconds are left of the day, which is 9 h 34 min 49 s, and the whole days are 3
// - 1 = 2. One second before midnight this gives all zeros with the trailing space, and at
// midnight the other form of zeros. The last argument names the tests by case, so names must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Moments, StickerTextTest,
    ::testing::Values(TextCase{"AfternoonThreeDaysBefore", At(2025y / March / 7, 14h, 25min, 10s),
                               2025y / March / 10, 0, "2 Days 9 Hrs 34 Mins 49 Secs "},
                      TextCase{"LastSecondBefore", At(2025y / March / 9, 23h, 59min, 59s),
                               2025y / March / 10, 0, "0 Days 0 Hrs 0 Mins 0 Secs "},
                      TextCase{"MidnightOfTheTarget", At(2025y / March / 10), 2025y / March / 10, 0,
                               " 0 Days 0 Hrs 0 Mins 0 Secs"},
                      TextCase{"GermanTenDaysBefore", At(2025y / October / 1, 8h, 5min),
                               2025y / October / 11, 1, "9 Tage 15 Std 54 Min 59 Sek "}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// Where the face that stands in for Arial is wider (DejaVu Sans's letters are some 0.62 of their
// size), the longest texts are drawn at the largest size at which they still fit their controls;
// with Arial's widths they keep the design's size. The sticker's label is 205 pixels wide, the
// check box 137.
struct FitCase {
  const char* name;
  std::uint8_t language;
  double characterWidth;
  const char* text;
  int stickerSize;
  int checkBoxSize;
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.name;
}

class StickerFitTest : public ProgramTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(StickerFitTest, LongestTextIsDrawnAtTheLargestSizeThatFits) {
  const FitCase& c = GetParam();
  WriteSettings(Record(2050y / December / 31, -1, c.language));
  ui::headless::Options options;
  options.characterWidth = c.characterWidth;
  options.start = At(2027y / January / 3);
  Start(options);
  EXPECT_EQ(StickerText(), c.text);
  EXPECT_EQ(Ctl("ClockFrm", "MorvaneTxt").textSize, c.stickerSize);
  ASSERT_TRUE(P().Click("ClockFrm", "ActImg", 1));
  P().Advance(100ms);
  EXPECT_EQ(Ctl("OptFrm", "OnTopChk").textSize, c.checkBoxSize);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, StickerFitTest,
    ::testing::Values(FitCase{"ArialsWidths", 0, 0.5, "8762 Days 23 Hrs 59 Mins 59 Secs ", 12, 11},
                      FitCase{"WiderFace", 0, 0.62, "8762 Days 23 Hrs 59 Mins 59 Secs ", 10, 10},
                      FitCase{"WiderFaceGerman", 1, 0.62, "8762 Tage 23 Std 59 Min 59 Sek ", 10,
                              11},
                      FitCase{"MuchWiderFace", 0, 1.0, "8762 Days 23 Hrs 59 Mins 59 Secs ", 6, 6}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return info.param.name; });

TEST_F(StickerTest, CreationPlacesTheBarAndGivesTheDockButtonTheRightArrow) {
  WriteSettings(Record(2025y / March / 10, -1, 0));
  Start();
  ui::headless::WindowView bar = Win("ClockFrm");
  EXPECT_EQ(bar.left, 0);
  EXPECT_EQ(bar.top, 0);
  EXPECT_EQ(bar.width, 4080);
  EXPECT_EQ(bar.height, 285);
  // The very pictures of the holders, not copies.
  EXPECT_EQ(Ctl("ClockFrm", "ActImg", 2).picture, Ctl("ClockFrm", "RArrow0").picture);
  EXPECT_EQ(Ctl("ClockFrm", "ActImg_", 2).picture, Ctl("ClockFrm", "RArrow1").picture);
  EXPECT_EQ(Ctl("ClockFrm", "ActImg", 2).picture, HandleOf(resources::kRightArrowRaised));
  EXPECT_EQ(Ctl("ClockFrm", "ActImg", 0).picture, HandleOf(resources::kCrossRaised));
  EXPECT_EQ(Ctl("ClockFrm", "ActImg_", 0).picture, HandleOf(resources::kCrossSunken));
  // The Action timer runs only while a press is waiting to be carried out, so it must be off on a
  // fresh sticker.
  EXPECT_FALSE(Ctl("ClockFrm", "Action").timerEnabled);
}

// Ticks fall at multiples of 950 ms from the start, and each reads the clock in whole seconds. At
// 1.900 s the clock shows 14:25:11, hence 48 seconds. After the further minute 61.9 s have passed;
// the latest tick was the 65th, at 61.75 s, when the clock showed 14:26:11, hence 33 minutes and
// 48 seconds.
TEST_F(StickerTest, TextRefreshesEvery950Milliseconds) {
  WriteSettings(Record(2025y / March / 10, -1, 0));
  Start(At(2025y / March / 7, 14h, 25min, 10s));
  P().Advance(949ms);
  EXPECT_EQ(StickerText(), "2 Days 9 Hrs 34 Mins 49 Secs ");
  P().Advance(951ms);  // two ticks: at 0.950 s, still the same second, and at 1.900 s
  EXPECT_EQ(StickerText(), "2 Days 9 Hrs 34 Mins 48 Secs ");
  P().Advance(60s);
  EXPECT_EQ(StickerText(), "2 Days 9 Hrs 33 Mins 48 Secs ");
}

TEST_F(StickerTest, StackingIsAppliedOnceTenMillisecondsAfterCreation) {
  for (std::int32_t insertAfter : {-1, -2}) {
    SCOPED_TRACE(insertAfter);
    WriteSettings(Record(2025y / March / 10, insertAfter, 0));
    Start();
    // Stops one millisecond short of the timer, so that a call made during creation or too early
    // is caught.
    P().Advance(9ms);
    EXPECT_TRUE(StackingCalls().empty());
    P().Advance(1ms);
    ASSERT_EQ(StackingCalls().size(), 1u);
    const ui::headless::StackingCall call = StackingCalls()[0];
    EXPECT_EQ(call.window, Win("ClockFrm").handle);
    EXPECT_NE(call.window, 0);
    EXPECT_EQ(call.stacking, StackingOf(insertAfter));
    // Leaves time for many more intervals: the timer has to switch itself off after its single
    // tick, or further calls would be recorded.
    P().Advance(10s);
    EXPECT_EQ(StackingCalls().size(), 1u);
    EXPECT_FALSE(Ctl("ClockFrm", "Timer1").timerEnabled);
    // Ends this run so that the next pass starts a new program, which reads the other stacking
    // value and has no stacking calls yet.
    Stop();
  }
}

// A press only swaps the raised picture for the sunken one and starts the Action timer; the dialog
// opens when that timer fires 100 ms later. The timer's work then waits in the modal dialog, while
// the refresh timer still has to be served.
TEST_F(StickerTest, OptionsButtonWaitsInTheDialogWhileTheTextGoesOn) {
  WriteSettings(Record(2025y / March / 10, -1, 0));
  Start(At(2025y / March / 7, 14h, 25min, 10s));
  P().Advance(50ms);
  ASSERT_TRUE(P().Click("ClockFrm", "ActImg", 1));
  EXPECT_FALSE(Ctl("ClockFrm", "ActImg", 1).visible);
  EXPECT_TRUE(Ctl("ClockFrm", "ActImg_", 1).visible);
  EXPECT_TRUE(Ctl("ClockFrm", "Action").timerEnabled);
  P().Advance(99ms);
  EXPECT_FALSE(Modal("OptFrm"));
  P().Advance(1ms);
  ASSERT_TRUE(Modal("OptFrm"));

  // The press came at 0.050 s and the dialog at 0.150 s, so this ends at 2.150 s. The latest
  // refresh was at 1.900 s, with the clock at 14:25:11; the next is due at 2.850 s.
  P().Advance(2s);  // refreshed at 0.950 s and 1.900 s under the dialog
  EXPECT_EQ(StickerText(), "2 Days 9 Hrs 34 Mins 48 Secs ");
  EXPECT_FALSE(Ctl("ClockFrm", "ActImg", 1).visible);
  // The modal dialog keeps input from the sticker, so the click is refused and leaves no press
  // behind to run later.
  EXPECT_FALSE(P().Click("ClockFrm", "ActImg", 3));

  ASSERT_TRUE(P().PressKey(ui::Key::Return));
  EXPECT_FALSE(P().Exists("OptFrm"));
  // The raised picture comes back only when the button's action has returned, here after the
  // dialog has closed.
  EXPECT_TRUE(Ctl("ClockFrm", "ActImg", 1).visible);
  EXPECT_FALSE(Ctl("ClockFrm", "Action").timerEnabled);
}

TEST_F(StickerTest, PressesOfOneIntervalRunInIndexOrder) {
  WriteSettings(Record(2025y / March / 10, -1, 0));
  Start();
  // About first, options second: the dialog opens first, the about box only once it has closed.
  ASSERT_TRUE(P().Click("ClockFrm", "ActImg", 3));
  // Both clicks fall within one 100 ms interval, so a single run of the Action timer finds both
  // presses and takes them by index, not by the order of clicking.
  ASSERT_TRUE(P().Click("ClockFrm", "ActImg", 1));
  P().Advance(100ms);
  ASSERT_TRUE(Modal("OptFrm"));
  EXPECT_FALSE(Win("AboutFrm").shown);
  EXPECT_FALSE(Ctl("ClockFrm", "ActImg", 3).visible);
  // Closing the dialog lets the interrupted run go on to index 3; no time is advanced here, so the
  // about box cannot come from another tick.
  ASSERT_TRUE(P().CloseWindow("OptFrm"));
  EXPECT_TRUE(Win("AboutFrm").shown);
  EXPECT_TRUE(Ctl("ClockFrm", "ActImg", 1).visible);
  EXPECT_TRUE(Ctl("ClockFrm", "ActImg", 3).visible);

  // Dock and about in one run.
  ASSERT_TRUE(P().Click("ClockFrm", "ActImg", 3));  // closes the about box: the sticker is used
  EXPECT_FALSE(P().Exists("AboutFrm"));
  ASSERT_TRUE(P().Click("ClockFrm", "ActImg", 2));
  P().Advance(100ms);
  // Docked right, the left edge is the screen width less the bar's width: 15360 - 4080 = 11280
  // twips.
  EXPECT_EQ(Win("ClockFrm").left, 15360 - 4080);
  EXPECT_TRUE(Win("AboutFrm").shown);
  EXPECT_TRUE(Ctl("ClockFrm", "ActImg", 2).visible);
  EXPECT_TRUE(Ctl("ClockFrm", "ActImg", 3).visible);
  EXPECT_FALSE(Ctl("ClockFrm", "Action").timerEnabled);
}

// Exit has index 0 and ends the run before the other indexes are reached, even when the other
// button was clicked first. The bar still at the left, no dialog and no about box shown rule out
// each of the other three actions.
TEST_F(StickerTest, ExitEndsAtOnceBeforeAnyOtherPress) {
  for (int other : {1, 2, 3}) {
    SCOPED_TRACE(other);
    WriteSettings(Record(2025y / March / 10, -1, 0));
    Start();
    ASSERT_TRUE(P().Click("ClockFrm", "ActImg", other));
    ASSERT_TRUE(P().Click("ClockFrm", "ActImg", 0));
    EXPECT_FALSE(P().Ended());
    P().Advance(100ms);
    EXPECT_TRUE(P().Ended());
    EXPECT_FALSE(Modal("OptFrm"));
    EXPECT_EQ(Win("ClockFrm").left, 0);
    // The window is looked up only if it exists; one that exists but is not shown is accepted too.
    EXPECT_FALSE(P().Exists("AboutFrm") && Win("AboutFrm").shown);
    Stop();
  }
}

// Widths are in twips, 15 to a pixel here: 1024 pixels are 15360 and 1280 are 19200. Each tooltip
// names the end that the next press leads to, not the one where the sticker is.
struct DockCase {
  const char* name;
  ui::Twips screenWidth;
  std::uint8_t language;
  const char* leftTip;   // at the right end: a press moves the sticker left
  const char* rightTip;  // at the left end
};

void PrintTo(const DockCase& c, std::ostream* os) {
  *os << c.name;
}

class DockTest : public ProgramTest, public ::testing::WithParamInterface<DockCase> {};

TEST_P(DockTest, DockButtonMovesTheStickerToTheOtherEndAndBack) {
  const DockCase& c = GetParam();
  WriteSettings(Record(2025y / March / 10, -1, c.language));
  ui::headless::Options options;
  options.screenWidth = c.screenWidth;
  Start(options);

  ASSERT_TRUE(P().Click("ClockFrm", "ActImg", 2));
  EXPECT_TRUE(Ctl("ClockFrm", "ActImg_", 2).visible);
  P().Advance(100ms);
  EXPECT_EQ(Win("ClockFrm").left, c.screenWidth - 4080);
  EXPECT_EQ(Win("ClockFrm").top, 0);
  EXPECT_EQ(Tooltip("ClockFrm", "ActImg", 2), c.leftTip);
  EXPECT_EQ(Ctl("ClockFrm", "ActImg", 2).picture, Ctl("ClockFrm", "LArrow0").picture);
  EXPECT_EQ(Ctl("ClockFrm", "ActImg_", 2).picture, Ctl("ClockFrm", "LArrow1").picture);
  EXPECT_TRUE(Ctl("ClockFrm", "ActImg", 2).visible);

  PressStickerButton(2);
  EXPECT_EQ(Win("ClockFrm").left, 0);
  EXPECT_EQ(Win("ClockFrm").top, 0);
  EXPECT_EQ(Tooltip("ClockFrm", "ActImg", 2), c.rightTip);
  EXPECT_EQ(Ctl("ClockFrm", "ActImg", 2).picture, Ctl("ClockFrm", "RArrow0").picture);
  EXPECT_EQ(Ctl("ClockFrm", "ActImg_", 2).picture, Ctl("ClockFrm", "RArrow1").picture);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, DockTest,
    ::testing::Values(
        DockCase{"English1024", 15360, 0, " Bound Sticker to Left ", " Bound Sticker to Right "},
        DockCase{"German1280", 19200, 1, " Sticker in linke Ecke ", " Sticker in rechte Ecke "}),
    [](const ::testing::TestParamInfo<DockCase>& info) { return info.param.name; });

// A new display size keeps the sticker on the side its dock button shows, at the top edge.
TEST_F(StickerTest, ChangedDisplayKeepsTheStickerAtItsEndOfTheTopEdge) {
  // `from` and `to` are screen widths in twips, before and after the change.
  struct Case {
    const char* name;
    bool dockedRight;
    ui::Twips from, to;
  };
  for (Case c : {Case{"right, 1024 to 800", true, 15360, 12000},
                 Case{"right, 800 to 1920", true, 12000, 28800},
                 Case{"left, 1024 to 800", false, 15360, 12000}}) {
    SCOPED_TRACE(c.name);
    WriteSettings(Record(2025y / March / 10, -1, 0));
    ui::headless::Options options;
    options.screenWidth = c.from;
    Start(options);
    if (c.dockedRight) PressStickerButton(2);
    // Taken after any docking and before the change of display, as the state of picture and
    // tooltip that must survive it.
    const ui::headless::ControlView dock = Ctl("ClockFrm", "ActImg", 2);

    // The height keeps a 4:3 shape, such as 12000 by 9000 twips. A sticker docked right must then
    // move from 11280 to 12000 - 4080 = 7920.
    P().ChangeScreen(c.to, c.to * 3 / 4);
    EXPECT_EQ(Win("ClockFrm").left, c.dockedRight ? c.to - 4080 : 0);
    EXPECT_EQ(Win("ClockFrm").top, 0);
    EXPECT_EQ(Win("ClockFrm").width, 4080);
    EXPECT_EQ(Ctl("ClockFrm", "ActImg", 2).picture, dock.picture);
    EXPECT_EQ(Ctl("ClockFrm", "ActImg_", 2).picture,
              Ctl("ClockFrm", c.dockedRight ? "LArrow1" : "RArrow1").picture);
    EXPECT_EQ(Tooltip("ClockFrm", "ActImg", 2), dock.tooltip);

    // The next press goes to the other end of the new screen.
    PressStickerButton(2);
    EXPECT_EQ(Win("ClockFrm").left, c.dockedRight ? 0 : c.to - 4080);
    Stop();
  }
}

// With several monitors the sticker belongs to the primary one, wherever it lies on the desktop:
// at its top-left corner, docked to its right end, and the windows it opens centred on it: the
// primary on the right of the other monitor, and a larger primary below a smaller one.
TEST_F(StickerTest, TheStickerAndItsWindowsStandOnThePrimaryMonitorWhereverItLies) {
  struct Case {
    const char* name;
    ui::Area primary;
  };
  for (const Case& c : {Case{"primary right", {15360, 0, 19200, 12000}},
                        Case{"larger primary below", {0, 11520, 19200, 12000}}}) {
    SCOPED_TRACE(c.name);
    WriteSettings(Record(2025y / March / 10, -1, 0));
    ui::headless::Options options;
    options.screenLeft = c.primary.left;
    options.screenTop = c.primary.top;
    options.screenWidth = c.primary.width;
    options.screenHeight = c.primary.height;
    Start(options);
    EXPECT_EQ(Win("ClockFrm").left, c.primary.left);
    EXPECT_EQ(Win("ClockFrm").top, c.primary.top);

    PressStickerButton(2);
    EXPECT_EQ(Win("ClockFrm").left, c.primary.Right() - 4080);
    EXPECT_EQ(Win("ClockFrm").top, c.primary.top);

    PressStickerButton(3);
    EXPECT_EQ(Win("AboutFrm").left, c.primary.left + (c.primary.width - Win("AboutFrm").width) / 2);
    EXPECT_EQ(Win("AboutFrm").top, c.primary.top + (c.primary.height - Win("AboutFrm").height) / 2);

    // Another monitor becomes the primary: the sticker follows to its right end.
    P().ChangeScreen(15360, 11520, 0, 0);
    EXPECT_EQ(Win("ClockFrm").left, 15360 - 4080);
    EXPECT_EQ(Win("ClockFrm").top, 0);
    PressStickerButton(2);
    EXPECT_EQ(Win("ClockFrm").left, 0);
    Stop();
  }
}

// A window manager that keeps the sticker 150 twips below the top edge: three moves back, then
// it stays there; the dock button's move is the program's own, and the same refusal then gets
// three moves back again. A display change is a fresh start too.
TEST_F(StickerTest, AWindowManagersRefusalIsMovedBackThreeTimesAfterEachPlacementOfTheProgram) {
  WriteSettings(Record(2025y / March / 10, -1, 0));
  Start();
  auto refuse = [&](ui::Twips left) {
    const int before = Win("ClockFrm").movesBack;
    for (int move = 0; move < 5; ++move) EXPECT_TRUE(P().SystemMove("ClockFrm", left, 150));
    return Win("ClockFrm").movesBack - before;
  };
  EXPECT_EQ(refuse(0), 3);
  EXPECT_EQ(Win("ClockFrm").nativeTop, 150);  // given up: it stays where the system keeps it
  EXPECT_EQ(Win("ClockFrm").top, 0);          // while the program's place is still the top edge

  PressStickerButton(2);
  const ui::Twips right = 15360 - 4080;
  EXPECT_EQ(Win("ClockFrm").nativeLeft, right);
  EXPECT_EQ(Win("ClockFrm").nativeTop, 0);
  EXPECT_EQ(refuse(right), 3);

  P().ChangeScreen(19200, 14400);
  EXPECT_EQ(refuse(19200 - 4080), 3);

  // Standing where the program wants it between two refusals starts the count afresh.
  PressStickerButton(2);
  for (int move = 0; move < 2; ++move) EXPECT_TRUE(P().SystemMove("ClockFrm", 0, 150));
  EXPECT_TRUE(P().SystemMove("ClockFrm", 0, 0));
  EXPECT_EQ(refuse(0), 3);
  EXPECT_EQ(Win("ClockFrm").movesBack, 14);
}

// Choosing a language in the dialog changes the tooltip at once, but docking takes its text from
// the stored language. Closing the window instead of confirming with Return leaves English stored,
// so the two languages differ and the test can tell which one is used.
TEST_F(StickerTest, DockTooltipFollowsTheStoredLanguageNotTheOneInForce) {
  WriteSettings(Record(2025y / March / 10, -1, 0));
  Start();
  PressStickerButton(1);
  ASSERT_TRUE(P().ChooseOption("OptFrm", "LangOpt", 1));
  ASSERT_TRUE(P().CloseWindow("OptFrm"));
  EXPECT_EQ(Tooltip("ClockFrm", "ActImg", 2), " Sticker in rechte Ecke ");

  PressStickerButton(2);
  EXPECT_EQ(Tooltip("ClockFrm", "ActImg", 2), " Bound Sticker to Left ");

  // A switch at the right end gives the left-edge text of its language.
  PressStickerButton(1);
  ASSERT_TRUE(P().ChooseOption("OptFrm", "LangOpt", 1));
  // Read while the dialog is still open: the switch takes effect on the choice itself, and it has
  // to pick the text for the end where the sticker now is.
  EXPECT_EQ(Tooltip("ClockFrm", "ActImg", 2), " Sticker in linke Ecke ");
  ASSERT_TRUE(P().ChooseOption("OptFrm", "LangOpt", 0));
  EXPECT_EQ(Tooltip("ClockFrm", "ActImg", 2), " Bound Sticker to Left ");
}

TEST_F(StickerTest, SunkenPictureTakesNoPressOfItsOwn) {
  WriteSettings(Record(2025y / March / 10, -1, 0));
  Start();
  ASSERT_TRUE(P().Click("ClockFrm", "ActImg", 2));
  // The results of these two clicks are left unchecked on purpose; what counts is that neither
  // adds a press. A second dock action would bring the sticker back to 0.
  P().Click("ClockFrm", "ActImg_", 2);
  P().Click("ClockFrm", "ActImg", 2);
  P().Advance(100ms);
  EXPECT_EQ(Win("ClockFrm").left, 15360 - 4080);
  EXPECT_FALSE(Ctl("ClockFrm", "Action").timerEnabled);
  // Ten more Action intervals, in which a press that had been queued for later would show itself.
  P().Advance(1s);
  EXPECT_EQ(Win("ClockFrm").left, 15360 - 4080);

  // A sunken picture alone never starts anything.
  P().Click("ClockFrm", "ActImg_", 0);
  P().Advance(1s);
  EXPECT_FALSE(P().Ended());
  EXPECT_FALSE(Ctl("ClockFrm", "Action").timerEnabled);
}

}  // namespace
}  // namespace behaviour_test
