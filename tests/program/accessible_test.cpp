// What a screen reader finds in the three windows, on the whole program in both languages: the
// accessible tree's roles, names, values, states and reading order, what it is told when
// something changes, and the actions it can carry out.
#include "ui/accessible_tree.h"

#include <string>
#include <vector>

#include "about/author.h"
#include "support/behaviour_fixture.h"

namespace behaviour_test {
namespace {

using namespace std::chrono;
using ui::AccessibleAction;
using ui::AccessibleNode;
using ui::AccessibleRole;
using What = ui::AccessibleChange::What;

// The texts a screen reader reads, per language.
struct Words {
  std::uint8_t language;
  const char* dockRight;
  const char* dockLeft;
  const char* about;
  const char* options;
  const char* exit;
  const char* dialogTitle;
  const char* march;
  const char* onTop;
  const char* apply;
  const char* lists[3];
  const char* emailCaption;
  const char* homepageCaption;
};

const Words kWords[] = {
    {0,
     "Bound Sticker to Right",
     "Bound Sticker to Left",
     "About Program",
     "Program Option",
     "Exit Program",
     "Program Option",
     "Mar",
     "Sticker Always On Top",
     "Apply Setting",
     {"Day", "Month", "Year"},
     "[ Author Email ]",
     "[ Author Homepage ]"},
    {1,
     "Sticker in rechte Ecke",
     "Sticker in linke Ecke",
     "Info",
     "Optionen",
     "Beenden",
     "Optionen",
     "M\u00e4r",
     "Immer oben",
     "Einstellungen \u00fcbernehmen",
     {"Tag", "Monat", "Jahr"},
     "[ Email des Autors ]",
     "[ Homepage des Autors ]"},
};

// A node's role and name, for comparing a whole tree's reading at once.
struct Read {
  AccessibleRole role;
  std::string name;
  friend bool operator==(const Read&, const Read&) = default;
};

std::vector<Read> Reading(const ui::AccessibleTree& tree) {
  std::vector<Read> reading;
  for (std::size_t node = 1; node < tree.size(); ++node) {
    reading.push_back({tree[node].role, tree[node].name});
  }
  return reading;
}

void PrintTo(const Read& read, std::ostream* out) {
  *out << static_cast<int>(read.role) << " \"" << read.name << "\"";
}

// One event of the stream: the window, what changed, the node and (a focus) where it came from.
struct Told {
  std::string window;
  What what;
  int node;
  int from = -1;
  friend bool operator==(const Told&, const Told&) = default;
};

void PrintTo(const Told& told, std::ostream* out) {
  *out << told.window << " " << static_cast<int>(told.what) << " " << told.node << " " << told.from;
}

class AccessibleTest : public ProgramTest, public ::testing::WithParamInterface<Words> {
 protected:
  const Words& W() const { return GetParam(); }
  void StartWith(year_month_day target) {
    WriteSettings(Record(target, -1, W().language));
    Start(At(2025y / March / 1, 12h));
  }
  ui::AccessibleTree Tree(std::string_view window) {
    std::optional<ui::AccessibleTree> tree = P().Accessible(window);
    EXPECT_TRUE(tree.has_value()) << window;
    return tree.value_or(ui::AccessibleTree{});
  }
  // What was told, without the controls it was reported of.
  std::vector<Told> Events() {
    std::vector<Told> told;
    for (const ui::headless::AccessibleEvent& event : P().AccessibleEvents()) {
      told.push_back({event.window, event.change.what, event.change.node, event.change.from});
    }
    return told;
  }
};

// The sticker: a window named by the program (no title of its own) whose value is the remaining
// time, and its four buttons from the left, each one push button for its two images.
TEST_P(AccessibleTest, TheStickerIsItsTextAndFourButtonsFromTheLeft) {
  StartWith(2025y / March / 10);
  const ui::AccessibleTree tree = Tree("ClockFrm");
  ASSERT_EQ(tree.size(), 5u);
  EXPECT_EQ(tree[0].role, AccessibleRole::Window);
  EXPECT_EQ(tree[0].name, "");
  EXPECT_EQ(tree[0].value, StickerText());
  EXPECT_EQ(tree[0].bounds, (ui::Area{0, 0, 4080, 285}));
  EXPECT_EQ(Reading(tree), (std::vector<Read>{{AccessibleRole::PushButton, W().dockRight},
                                              {AccessibleRole::PushButton, W().about},
                                              {AccessibleRole::PushButton, W().options},
                                              {AccessibleRole::PushButton, W().exit}}));
  const ui::Twips lefts[] = {40, 280, 3580, 3820};
  for (std::size_t node = 1; node < tree.size(); ++node) {
    EXPECT_EQ(tree[node].bounds.left, lefts[node - 1]) << node;
    EXPECT_EQ(tree[node].bounds.width, 240) << node;
    EXPECT_EQ(tree[node].action, AccessibleAction::Press) << node;
    EXPECT_TRUE(tree[node].focusable) << node;  // the keyboard reaches them
    EXPECT_FALSE(tree[node].pressed || tree[node].focused) << node;
  }
}

// A press through the reader is a click: the button shows pressed, then the sticker moves, the
// button is released and renamed, and each of these is told once.
TEST_P(AccessibleTest, TheDockButtonsActionMovesTheStickerAndTellsPressNameAndRelease) {
  StartWith(2025y / March / 10);
  P().RecordAccessibleEvents();
  ASSERT_TRUE(P().PerformAction("ClockFrm", 1));
  EXPECT_TRUE(Tree("ClockFrm")[1].pressed);
  P().Advance(100ms);
  EXPECT_EQ(Win("ClockFrm").left, 15360 - 4080);
  const ui::AccessibleTree tree = Tree("ClockFrm");
  EXPECT_FALSE(tree[1].pressed);
  EXPECT_EQ(tree[1].name, W().dockLeft);
  EXPECT_EQ(Events(), (std::vector<Told>{{"ClockFrm", What::Pressed, 1},
                                         {"ClockFrm", What::Pressed, 1},
                                         {"ClockFrm", What::Name, 1}}));
  // A node without an action, or none at all, does nothing.
  EXPECT_FALSE(P().PerformAction("ClockFrm", 0));
  EXPECT_FALSE(P().PerformAction("ClockFrm", 5));
  EXPECT_FALSE(P().PerformAction("NoSuchFrm", 1));
}

// The countdown is read live whenever a reader asks, but told on its own at most once a minute:
// over three minutes of ticks, one value event a minute, none within a minute of another. A
// passed target's text stands still and tells nothing.
TEST_P(AccessibleTest, TheStickersValueIsReadLiveAndToldOnItsOwnAtMostOnceAMinute) {
  StartWith(2025y / March / 10);
  P().RecordAccessibleEvents();
  std::vector<milliseconds> told;  // when each value event came, from the start
  milliseconds at{0};
  std::size_t heard = 0;
  while (at < 185s) {
    P().Advance(950ms);
    at += 950ms;
    EXPECT_EQ(Tree("ClockFrm")[0].value, StickerText());
    const std::vector<Told> events = Events();
    for (; heard < events.size(); ++heard) {
      EXPECT_EQ(events[heard], (Told{"ClockFrm", What::Value, 0}));
      told.push_back(at);
    }
  }
  ASSERT_EQ(told.size(), 3u);
  EXPECT_GE(told[0], 60s);
  for (std::size_t i = 1; i < told.size(); ++i) EXPECT_GE(told[i] - told[i - 1], 60s) << i;
  // A clock set back does not silence the countdown for the time it went back: the new text is
  // told at once.
  P().StepClock(-10min);
  P().Advance(950ms * 2);
  EXPECT_EQ(Events().size(), heard + 1);
  Stop();

  StartWith(2025y / February / 10);
  const std::string still = Tree("ClockFrm")[0].value;
  EXPECT_FALSE(still.empty());
  P().RecordAccessibleEvents();
  P().Advance(61s);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(Tree("ClockFrm")[0].value, still);
}

// Every origin of a change is in the one stream: a window shown and activated, the user's own
// choice in a list, tick in the check box and option, the focus moving, a window closed and
// the activation going back.
TEST_P(AccessibleTest, TheStreamTellsWindowsShownActivatedAndClosedAndTheUsersOwnChanges) {
  StartWith(2025y / March / 10);
  P().RecordAccessibleEvents();
  PressStickerButton(1);
  ASSERT_TRUE(Modal("OptFrm"));
  // The button pressed and released around the dialog's coming.
  const std::vector<Told> opened = Events();
  const auto shown = std::find(opened.begin(), opened.end(), Told{"OptFrm", What::Shown, 0});
  ASSERT_NE(shown, opened.end());
  EXPECT_NE(std::find(shown, opened.end(), Told{"ClockFrm", What::Deactivated, 0}), opened.end());
  EXPECT_NE(std::find(shown, opened.end(), Told{"OptFrm", What::Activated, 0}), opened.end());

  P().ClearRecords();
  ASSERT_TRUE(P().Focus("OptFrm", "DayTxt"));
  ASSERT_TRUE(P().Choose("OptFrm", "DayTxt", 24));
  ASSERT_TRUE(P().Focus("OptFrm", "MonTxt"));
  ASSERT_TRUE(P().Choose("OptFrm", "MonTxt", 10));
  ASSERT_TRUE(P().Choose("OptFrm", "MonTxt", 10));  // chosen again: nothing changed
  ASSERT_TRUE(P().SetCheck("OptFrm", "OnTopChk", 0));
  std::vector<Told> events = Events();
  // The focus comes to the day list from wherever it was.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].what, What::Focus);
  EXPECT_EQ(events[0].node, 4);
  events.erase(events.begin());
  EXPECT_EQ(events, (std::vector<Told>{{"OptFrm", What::Value, 4},
                                       {"OptFrm", What::Focus, 5, 4},
                                       {"OptFrm", What::Value, 5},
                                       {"OptFrm", What::Focus, 3, 5},
                                       {"OptFrm", What::Checked, 3}}));
  EXPECT_EQ(Tree("OptFrm")[4].value, "25");

  P().ClearRecords();
  ASSERT_TRUE(P().Click("OptFrm", "Command1"));
  EXPECT_FALSE(P().Exists("OptFrm"));
  events = Events();
  const auto closed = std::find(events.begin(), events.end(), Told{"OptFrm", What::Closed, 0});
  ASSERT_NE(closed, events.end());
  EXPECT_NE(std::find(events.begin(), closed, Told{"OptFrm", What::Deactivated, 0}), closed);
  EXPECT_NE(std::find(closed, events.end(), Told{"ClockFrm", What::Activated, 0}), events.end());
}

// The options dialog: its title, the two language options, the check box, the three lists named
// in the language in force with the item they show, and the apply button, in reading order.
TEST_P(AccessibleTest, TheOptionsDialogReadsItsControlsAndItsListsByNameAndShownItem) {
  StartWith(2025y / March / 10);
  PressStickerButton(1);
  ASSERT_TRUE(Modal("OptFrm"));
  const ui::AccessibleTree tree = Tree("OptFrm");
  EXPECT_EQ(tree[0].name, W().dialogTitle);
  EXPECT_EQ(tree[0].value, "");
  EXPECT_EQ(Reading(tree), (std::vector<Read>{{AccessibleRole::RadioButton, "English"},
                                              {AccessibleRole::RadioButton, "German"},
                                              {AccessibleRole::CheckBox, W().onTop},
                                              {AccessibleRole::ComboBox, W().lists[0]},
                                              {AccessibleRole::ComboBox, W().lists[1]},
                                              {AccessibleRole::ComboBox, W().lists[2]},
                                              {AccessibleRole::PushButton, W().apply}}));
  ASSERT_EQ(tree.size(), 8u);
  EXPECT_EQ(tree[1].checked, W().language == 0);
  EXPECT_EQ(tree[2].checked, W().language == 1);
  EXPECT_TRUE(tree[3].checked);  // the settings keep the sticker on top
  EXPECT_EQ(tree[4].value, "10");
  EXPECT_EQ(tree[5].value, W().march);
  EXPECT_EQ(tree[6].value, "2025");
  EXPECT_EQ(tree[4].action, AccessibleAction::None);
  EXPECT_EQ(tree[3].action, AccessibleAction::Toggle);
  EXPECT_EQ(tree[1].action, AccessibleAction::Select);
  EXPECT_EQ(tree[7].action, AccessibleAction::Press);
  int focused = 0;
  for (const AccessibleNode& node : tree) {
    EXPECT_EQ(node.focusable, node.role != AccessibleRole::Window) << node.name;
    focused += node.focused ? 1 : 0;
  }
  EXPECT_LE(focused, 1);
  // The day list's place lies in its frame.
  EXPECT_EQ(tree[4].bounds, (ui::Area{120, 600 + 220, 615, 315}));
}

// Choosing the other language in the dialog renames everything at once, and the reader is told
// of each name that changed; the reader's own actions tick, choose and apply.
TEST_P(AccessibleTest, TheDialogsActionsTickChooseAndApplyAndALanguageSwitchRenames) {
  StartWith(2025y / March / 10);
  PressStickerButton(1);
  P().RecordAccessibleEvents();
  ASSERT_TRUE(P().PerformAction("OptFrm", 3));
  EXPECT_FALSE(Tree("OptFrm")[3].checked);
  const int other = W().language == 0 ? 2 : 1;
  ASSERT_TRUE(P().PerformAction("OptFrm", other));
  const Words& switched = kWords[W().language == 0 ? 1 : 0];
  ui::AccessibleTree tree = Tree("OptFrm");
  EXPECT_TRUE(tree[static_cast<std::size_t>(other)].checked);
  EXPECT_EQ(tree[0].name, switched.dialogTitle);
  EXPECT_EQ(tree[4].name, switched.lists[0]);
  EXPECT_EQ(tree[6].name, switched.lists[2]);
  EXPECT_EQ(tree[7].name, switched.apply);
  std::vector<Told> events = Events();
  for (int node : {3, 4, 5, 6, 7}) {
    EXPECT_NE(std::find(events.begin(), events.end(), Told{"OptFrm", What::Name, node}),
              events.end())
        << node;
  }

  ASSERT_TRUE(P().PerformAction("OptFrm", 7));
  EXPECT_FALSE(P().Exists("OptFrm"));
  EXPECT_EQ(program::Settings.Language, switched.language);
}

// The about box: the title, the exit button (its two images one button), the captions, the two
// addresses as links that its action opens, and the credit, in reading order.
TEST_P(AccessibleTest, TheAboutBoxReadsTitleExitButtonCaptionsAndLinksThatOpen) {
  StartWith(2025y / March / 10);
  PressStickerButton(3);
  const ui::AccessibleTree tree = Tree("AboutFrm");
  // Named by its title line, not by the program: several texts, none the window's value.
  EXPECT_EQ(tree[0].name, "Morvane Sticker v2.01");
  EXPECT_EQ(tree[0].value, "");
  EXPECT_EQ(Reading(tree),
            (std::vector<Read>{{AccessibleRole::Text, "Morvane Sticker v2.01"},
                               {AccessibleRole::PushButton, "Exit Program"},
                               {AccessibleRole::Text, W().emailCaption},
                               {AccessibleRole::Link, std::string(about::kAuthorEmail)},
                               {AccessibleRole::Text, W().homepageCaption},
                               {AccessibleRole::Link, std::string(about::kAuthorHomepage)},
                               {AccessibleRole::Text, std::string(about::kCredit)}}));
  ASSERT_EQ(tree.size(), 8u);
  EXPECT_EQ(tree[4].value, about::kAuthorEmail);
  EXPECT_EQ(tree[4].action, AccessibleAction::Open);
  EXPECT_EQ(tree[2].action, AccessibleAction::Press);
  EXPECT_EQ(tree[1].action, AccessibleAction::None);

  P().RecordAccessibleEvents();
  ASSERT_TRUE(P().MouseMove("AboutFrm", "EmailTxt"));
  EXPECT_TRUE(Tree("AboutFrm")[4].hot);
  EXPECT_FALSE(Tree("AboutFrm")[6].hot);
  // Lit once: the other address, unlit already, tells nothing.
  EXPECT_EQ(Events(), (std::vector<Told>{{"AboutFrm", What::Hot, 4}}));

  ASSERT_TRUE(P().PerformAction("AboutFrm", 6));
  EXPECT_EQ(P().OpenedTargets().size(), 1u);
  ASSERT_TRUE(P().PerformAction("AboutFrm", 2));
  // Its pressed picture over it, the exit button reads pressed until the box closes.
  EXPECT_TRUE(Tree("AboutFrm")[2].pressed);
  EXPECT_EQ(Events().back(), (Told{"AboutFrm", What::Pressed, 2}));
  P().Advance(1s);
  EXPECT_FALSE(P().Exists("AboutFrm"));
}

// While a modal dialog stands, the sticker's buttons take no action from the reader either.
TEST_P(AccessibleTest, AWindowThatTakesNoInputTakesNoActionEither) {
  StartWith(2025y / March / 10);
  PressStickerButton(1);
  ASSERT_TRUE(Modal("OptFrm"));
  EXPECT_FALSE(P().PerformAction("ClockFrm", 4));
  EXPECT_FALSE(P().Ended());
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, AccessibleTest, ::testing::ValuesIn(kWords),
                         [](const ::testing::TestParamInfo<Words>& info) {
                           return info.param.language == 0 ? "English" : "German";
                         });

}  // namespace
}  // namespace behaviour_test
