// The sticker from the keyboard, on the whole program: a later start hands the keyboard to it,
// Tab and the arrows move the focus among its four buttons, Space and Enter press one, Escape
// gives the focus back; and what a screen reader is told as the focus moves.
#include <string>
#include <vector>

#include "sticker/clock_frm_design.h"
#include "support/behaviour_fixture.h"
#include "ui/accessible_tree.h"

namespace behaviour_test {
namespace {

using namespace std::chrono;
using ui::Key;
using What = ui::AccessibleChange::What;

class KeyboardTest : public ProgramTest {
 protected:
  // A run that is not a first start, with another program's window active, as when the user
  // starts the program again from a launcher.
  void StartRunning() {
    WriteSettings(Record(2025y / March / 10, -1, 0));
    Start(At(2025y / March / 1, 12h));
    P().ActivateOtherProgram();
  }

  // The button (ActImg index) that has the keyboard focus; -1 for none.
  int Focused() {
    int focused = -1;
    for (int index = 0; index < 4; ++index) {
      if (Ctl("ClockFrm", "ActImg", index).focused) {
        EXPECT_EQ(focused, -1) << "two buttons focused";
        focused = index;
      }
    }
    return focused;
  }
};

TEST_F(KeyboardTest, AHandOverBringsTheStickerForwardWithItsFirstButtonFocused) {
  StartRunning();
  // A click is the mouse's: it leaves no focus mark behind.
  PressStickerButton(2);
  EXPECT_EQ(Focused(), -1);

  ASSERT_TRUE(P().HandOver());
  EXPECT_EQ(P().ActiveWindow(), "ClockFrm");
  EXPECT_EQ(Focused(), 2);  // the dock button, the leftmost
  EXPECT_FALSE(Ctl("ClockFrm", "ActImg_", 2).focused);
}

struct MoveCase {
  const char* name;
  std::vector<std::pair<Key, int>> keys;  // key and shift state, pressed after the hand-over
  int focused;                            // the button that has the focus afterwards
};

void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyMoveTest : public KeyboardTest, public ::testing::WithParamInterface<MoveCase> {};

// The order is the buttons' as they stand from the left: dock 2, about 3, options 1, exit 0.
TEST_P(KeyMoveTest, TheKeysMoveTheFocusAmongTheButtonsInTheirOrderOnScreen) {
  StartRunning();
  ASSERT_TRUE(P().HandOver());
  for (const auto& [key, shift] : GetParam().keys) ASSERT_TRUE(P().PressKey(key, shift));
  EXPECT_EQ(Focused(), GetParam().focused);
  EXPECT_EQ(P().ActiveWindow(), "ClockFrm");
  EXPECT_FALSE(P().Exists("OptFrm") && Win("OptFrm").shown);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMoveTest,
    ::testing::Values(
        MoveCase{"TabOnce", {{Key::Tab, 0}}, 3},
        MoveCase{"TabThrice", {{Key::Tab, 0}, {Key::Tab, 0}, {Key::Tab, 0}}, 0},
        MoveCase{"TabWrapsRound", {{Key::Tab, 0}, {Key::Tab, 0}, {Key::Tab, 0}, {Key::Tab, 0}}, 2},
        MoveCase{"ShiftTabWrapsBack", {{Key::Tab, ui::kShiftMask}}, 0},
        MoveCase{"RightAndDownForward", {{Key::Right, 0}, {Key::Down, 0}}, 1},
        MoveCase{"LeftAndUpBack", {{Key::Left, 0}, {Key::Up, 0}}, 1},
        MoveCase{"BackAndForth", {{Key::Tab, 0}, {Key::Tab, 0}, {Key::Left, 0}}, 3},
        // Ctrl and Alt make other keys of the system's; an unknown key changes nothing.
        MoveCase{"CtrlTabIsNotOurs", {{Key::Tab, ui::kCtrlMask}, {Key::Right, ui::kAltMask}}, 2},
        MoveCase{"OtherKeysLeaveIt", {{Key::Other, 0}}, 2}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return info.param.name; });

// Enter presses as a click does: sunken until Action carries it out, then the options dialog
// opens modally; when it closes, the sticker has the keyboard again with the focus where it was.
TEST_F(KeyboardTest, EnterOnTheOptionsButtonOpensTheDialogAndTheFocusWaitsForItsReturn) {
  StartRunning();
  ASSERT_TRUE(P().HandOver());
  ASSERT_TRUE(P().PressKey(Key::Tab));
  ASSERT_TRUE(P().PressKey(Key::Tab));
  ASSERT_EQ(Focused(), 1);
  ASSERT_TRUE(P().PressKey(Key::Return));
  EXPECT_FALSE(Ctl("ClockFrm", "ActImg", 1).visible);  // the press shows at once
  P().Advance(100ms);
  ASSERT_TRUE(Modal("OptFrm"));
  EXPECT_EQ(P().ActiveWindow(), "OptFrm");
  // The sticker takes no key while the dialog stands modal.
  EXPECT_FALSE(P().HandOver() && P().ActiveWindow() != "OptFrm");
  ASSERT_TRUE(P().CloseWindow("OptFrm"));
  EXPECT_TRUE(Ctl("ClockFrm", "ActImg", 1).visible);
  EXPECT_EQ(P().ActiveWindow(), "ClockFrm");
  EXPECT_EQ(Focused(), 1);
}

TEST_F(KeyboardTest, SpaceOnTheDockButtonMovesTheStickerAndEnterOnExitEndsTheProgram) {
  StartRunning();
  ASSERT_TRUE(P().HandOver());
  ASSERT_TRUE(P().PressKey(Key::Space));
  P().Advance(100ms);
  EXPECT_EQ(Win("ClockFrm").left, 15360 - 4080);
  EXPECT_EQ(Focused(), 2);
  ASSERT_TRUE(P().PressKey(Key::Tab, ui::kShiftMask));
  ASSERT_EQ(Focused(), 0);
  ASSERT_TRUE(P().PressKey(Key::Return));
  P().Advance(100ms);
  EXPECT_TRUE(P().Ended());
  const auto stored = core::EncodeSettings(Record(2025y / March / 10, -1, 0));
  EXPECT_EQ(SettingsFileBytes(), std::vector<std::uint8_t>(stored.begin(), stored.end()));
}

// The about box opened from the keys gives the keyboard back to the sticker when Escape closes
// it; one left for another program's window closes and leaves the keyboard there.
TEST_F(KeyboardTest, TheAboutBoxOpenedFromTheKeysGivesTheKeyboardBackOnlyWhenItKeptIt) {
  StartRunning();
  ASSERT_TRUE(P().HandOver());
  ASSERT_TRUE(P().PressKey(Key::Tab));
  ASSERT_EQ(Focused(), 3);
  ASSERT_TRUE(P().PressKey(Key::Return));
  P().Advance(100ms);
  ASSERT_EQ(P().ActiveWindow(), "AboutFrm");
  ASSERT_TRUE(P().PressKey(Key::Escape));
  P().Advance(300ms);
  ASSERT_FALSE(P().Exists("AboutFrm"));
  EXPECT_EQ(P().ActiveWindow(), "ClockFrm");
  EXPECT_EQ(Focused(), 3);

  ASSERT_TRUE(P().PressKey(Key::Return));
  P().Advance(100ms);
  ASSERT_EQ(P().ActiveWindow(), "AboutFrm");
  P().ActivateOtherProgram();
  P().Advance(300ms);
  ASSERT_FALSE(P().Exists("AboutFrm"));
  EXPECT_EQ(P().ActiveWindow(), std::nullopt);
}

// Escape gives the keyboard back to the window that had it before the hand-over.
TEST_F(KeyboardTest, EscapeGivesTheFocusBackToTheWindowThatHadIt) {
  StartRunning();
  ASSERT_TRUE(P().HandOver());
  ASSERT_TRUE(P().PressKey(Key::Tab));
  ASSERT_TRUE(P().PressKey(Key::Escape));
  EXPECT_EQ(Focused(), -1);
  EXPECT_EQ(P().ActiveWindow(), std::nullopt);
  // With no focus, a key that moves it enters the order again at its near end.
  ASSERT_TRUE(P().HandOver());
  ASSERT_TRUE(P().PressKey(Key::Escape));
  ASSERT_TRUE(P().Activate("ClockFrm"));
  ASSERT_TRUE(P().PressKey(Key::Left));
  EXPECT_EQ(Focused(), 0);
}

// A reader hears the focus move from button to button, by their nodes from the left, and to
// none on Escape; the sticker itself is never the focused node.
TEST_F(KeyboardTest, AReaderIsToldEachMoveOfTheFocus) {
  StartRunning();
  P().RecordAccessibleEvents();
  ASSERT_TRUE(P().HandOver());
  ASSERT_TRUE(P().PressKey(Key::Tab));
  ASSERT_TRUE(P().PressKey(Key::Tab, ui::kShiftMask));
  ASSERT_TRUE(P().PressKey(Key::Escape));
  std::vector<ui::AccessibleChange> focus;
  bool activated = false;
  for (const ui::headless::AccessibleEvent& event : P().AccessibleEvents()) {
    if (event.window != "ClockFrm") continue;
    if (event.change.what == What::Activated) activated = focus.empty();
    if (event.change.what == What::Focus) focus.push_back(event.change);
  }
  EXPECT_TRUE(activated);  // the window first, then its button
  const int dock = sticker::kActImg2;
  const int about = sticker::kActImg3;
  EXPECT_EQ(focus, (std::vector<ui::AccessibleChange>{{What::Focus, 1, -1, dock},
                                                      {What::Focus, 2, 1, about},
                                                      {What::Focus, 1, 2, dock},
                                                      {What::Focus, -1, 1, -1}}));
  const ui::AccessibleTree tree = *P().Accessible("ClockFrm");
  EXPECT_FALSE(tree[0].focused);
}

// A dialog that stands modal comes forward instead, as a click on its owner brings it.
TEST_F(KeyboardTest, AHandOverWhileTheOptionsDialogIsOpenBringsTheDialog) {
  StartRunning();
  PressStickerButton(1);
  ASSERT_TRUE(Modal("OptFrm"));
  P().ActivateOtherProgram();
  ASSERT_TRUE(P().HandOver());
  EXPECT_EQ(P().ActiveWindow(), "OptFrm");
  EXPECT_EQ(Focused(), -1);
}

}  // namespace
}  // namespace behaviour_test
