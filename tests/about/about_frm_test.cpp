// The about box on the whole program: what it holds when it opens, the highlight of the address
// under the mouse, its links, and its three ways of closing.
#include "about/about_frm.h"

#include "about/author.h"
#include "resources/pictures.h"
#include "support/behaviour_fixture.h"

namespace behaviour_test {
namespace {

using namespace std::chrono;

constexpr ui::Rgb kWhite{0xFFFFFF};
constexpr ui::Rgb kYellow{0xFFFF00};

class AboutTest : public ProgramTest {
 protected:
  // Settings are written before Start() so that the program comes up with them, and the box is
  // reached as a user would, by pressing button 3 of the sticker. A failed ASSERT in a helper
  // leaves only the helper, so the calling test would still run on after it.
  void StartAndOpen(std::uint8_t language = 0) {
    WriteSettings(Record(2025y / March / 10, -1, language));
    Start();
    PressStickerButton(3);
    ASSERT_TRUE(Win("AboutFrm").shown);
  }
  // The lit address: "EmailTxt", "UrlTxt" or "" for none; a lit label is yellow and bold.
  std::string Lit() const {
    // The names are joined rather than the first one returned: with both addresses lit the result
    // is "EmailTxtUrlTxt", which equals no expected value, so a highlight that was not cleared
    // fails the test.
    std::string lit;
    for (const char* name : {"EmailTxt", "UrlTxt"}) {
      ui::headless::ControlView label = Ctl("AboutFrm", name);
      // Colour and weight must change together; a label that is bold but white, or yellow but not
      // bold, fails here whichever test is calling.
      EXPECT_EQ(label.fore, label.bold ? kYellow : kWhite) << name;
      if (label.bold) lit += name;
    }
    return lit;
  }
};

TEST_F(AboutTest, OpensCentredWithTheStickersPicturesAndTheCaptions) {
  StartAndOpen();
  EXPECT_TRUE(Ctl("ClockFrm", "ActImg", 3).visible);
  ui::headless::WindowView box = Win("AboutFrm");
  EXPECT_FALSE(box.modal);
  EXPECT_TRUE(box.active);
  EXPECT_EQ(box.width, 3975);
  EXPECT_EQ(box.height, 2085);
  // Centred on a screen of 15360 by 11520 twips: left is (15360 - 3975) / 2 = 5692 and top (11520
  // - 2085) / 2 = 4717. The tolerance of 15 twips is one pixel at 96 DPI, which leaves room for
  // rounding to whole pixels.
  EXPECT_NEAR(box.left, (15360 - 3975) / 2, 15);
  EXPECT_NEAR(box.top, (11520 - 2085) / 2, 15);

  // Equal handles mean the very same shared picture, so a lookalike copy in the box would fail.
  EXPECT_EQ(Ctl("AboutFrm", "ActImg", 0).picture, Ctl("ClockFrm", "ActImg", 0).picture);
  EXPECT_EQ(Ctl("AboutFrm", "ActImg", 1).picture, Ctl("ClockFrm", "ActImg_", 0).picture);
  EXPECT_EQ(Ctl("AboutFrm", "ActImg", 1).picture, ui::Picture(&resources::kCrossSunken).Handle());
  EXPECT_FALSE(Ctl("AboutFrm", "ActImg", 1).visible);
  EXPECT_EQ(Ctl("AboutFrm", "Image1", 1).picture, Ctl("AboutFrm", "Image1", 0).picture);
  EXPECT_EQ(Ctl("AboutFrm", "Image1", 0).picture, ui::Picture(&resources::kAlarmClock).Handle());

  EXPECT_EQ(Caption("AboutFrm", "Label2"), "Morvane Sticker v2.01");
  EXPECT_EQ(Caption("AboutFrm", "Label1", 0), "[ Author Email ]");
  EXPECT_EQ(Caption("AboutFrm", "Label1", 1), "[ Author Homepage ]");
  EXPECT_EQ(Caption("AboutFrm", "EmailTxt"), about::kAuthorEmail);
  EXPECT_EQ(Caption("AboutFrm", "UrlTxt"), about::kAuthorHomepage);
  EXPECT_EQ(Caption("AboutFrm", "Label3"), about::kCredit);
  EXPECT_EQ(Tooltip("AboutFrm", "ActImg", 0), " Exit Program ");
  EXPECT_EQ(Lit(), "");
}

TEST_F(AboutTest, HighlightFollowsTheMouseBetweenTheAddresses) {
  StartAndOpen();
  struct Step {
    const char* control;
    int index;
    const char* lit;
  };
  // The steps build on each other. Moving on to the other labels or the image keeps the address
  // lit last, and only the frame's ground clears it. The repeated steps show that a second move
  // over the same control does not toggle anything.
  const Step steps[] = {
      {"EmailTxt", -1, "EmailTxt"}, {"EmailTxt", -1, "EmailTxt"}, {"UrlTxt", -1, "UrlTxt"},
      {"Label1", 1, "UrlTxt"},      {"Label2", -1, "UrlTxt"},     {"Image1", 0, "UrlTxt"},
      {"Label3", -1, "UrlTxt"},     {"EmailTxt", -1, "EmailTxt"}, {"Label1", 0, "EmailTxt"},
      {"Frame1", -1, ""},           {"Frame1", -1, ""},           {"UrlTxt", -1, "UrlTxt"},
      {"Frame1", -1, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.control) + " " + std::to_string(step.index));
    ASSERT_TRUE(P().MouseMove("AboutFrm", step.control, step.index));
    EXPECT_EQ(Lit(), step.lit);
  }
}

TEST_F(AboutTest, LinksHandTheAddressesToTheSystemsOpener) {
  StartAndOpen();
  // An address is lit first so that the check after the clicks has a highlight that could have
  // been lost.
  ASSERT_TRUE(P().MouseMove("AboutFrm", "UrlTxt"));
  ASSERT_TRUE(P().Click("AboutFrm", "EmailTxt"));
  ASSERT_TRUE(P().Click("AboutFrm", "UrlTxt"));
  // The whole list is compared, so the order counts and an additional launch would fail too. Only
  // the email address gets a "mailto:" prefix.
  EXPECT_EQ(P().OpenedTargets(),
            (std::vector<std::string>{"mailto:" + std::string(about::kAuthorEmail),
                                      std::string(about::kAuthorHomepage)}));
  // The box itself does not change.
  EXPECT_TRUE(Win("AboutFrm").shown);
  EXPECT_EQ(Lit(), "UrlTxt");
  EXPECT_FALSE(Ctl("AboutFrm", "ActImg", 1).visible);
}

// Escape, whatever the shift state, or the exit image: the pressed image for 200 ms, then closed.
TEST_F(AboutTest, EscapeOrTheExitImageCloses200MillisecondsLater) {
  struct Case {
    const char* name;
    bool click;
    int shift;
  };
  for (Case c : {Case{"Escape", false, 0}, Case{"ShiftEscape", false, ui::kShiftMask},
                 Case{"ExitImage", true, 0}}) {
    SCOPED_TRACE(c.name);
    // Each case runs a program of its own, up to the Stop() at the end of the loop, because the
    // box is gone once a case is done.
    StartAndOpen();
    if (c.click) {
      ASSERT_TRUE(P().Click("AboutFrm", "ActImg", 0));
    } else {
      ASSERT_TRUE(P().PressKey(ui::Key::Escape, c.shift));
    }
    EXPECT_TRUE(Ctl("AboutFrm", "ActImg", 1).visible);
    // The clock stops at 150 ms for the second press, then at 199 ms with the box still open, then
    // at 200 ms with it closed. Had the press restarted the delay, the box would stay until 350 ms
    // and the last check would fail.
    P().Advance(150ms);
    // A press on the pressed image does nothing more: the close stays where it was due.
    ASSERT_TRUE(P().Click("AboutFrm", "ActImg", 1));
    P().Advance(49ms);
    EXPECT_TRUE(Win("AboutFrm").shown);
    P().Advance(1ms);
    EXPECT_FALSE(P().Exists("AboutFrm"));
    EXPECT_TRUE(Win("ClockFrm").shown);
    EXPECT_FALSE(P().Ended());
    Stop();
  }
}

TEST_F(AboutTest, OtherKeysDoNothing) {
  StartAndOpen();
  for (ui::Key key : {ui::Key::Return, ui::Key::Other, ui::Key::Space}) {
    ASSERT_TRUE(P().PressKey(key));
  }
  // One second is well past the 200 ms a close takes, so a close begun by one of these keys would
  // show.
  P().Advance(1s);
  EXPECT_TRUE(Win("AboutFrm").shown);
  EXPECT_FALSE(Ctl("AboutFrm", "ActImg", 1).visible);
}

TEST_F(AboutTest, LosingTheFocusClosesAtOnce) {
  struct Case {
    const char* name;
    bool pressedFirst;
    bool otherProgram;
  };
  for (Case c : {Case{"StickerClicked", false, false}, Case{"OtherProgram", false, true},
                 Case{"WhileWaitingToClose", true, false}}) {
    SCOPED_TRACE(c.name);
    StartAndOpen();
    if (c.pressedFirst) {
      // Escape begins the delayed close, so the loss of focus that follows has to close the box
      // ahead of the 200 ms.
      ASSERT_TRUE(P().PressKey(ui::Key::Escape));
    }
    if (c.otherProgram) {
      P().ActivateOtherProgram();
    } else {
      ASSERT_TRUE(P().Click("ClockFrm", "MorvaneTxt"));
    }
    EXPECT_FALSE(P().Exists("AboutFrm"));
    // Runs past the moment a pending close would have been due: it must neither bring the box
    // back, as any use of a closed window kind creates it anew, nor end the program.
    P().Advance(1s);
    EXPECT_FALSE(P().Exists("AboutFrm"));
    EXPECT_FALSE(P().Ended());
    Stop();
  }
}

TEST_F(AboutTest, ReopenedBoxStartsAfreshWithTheLanguageInForce) {
  StartAndOpen();
  // The first box is closed with an address lit and its pressed image showing, so anything carried
  // over to the next instance would be seen below.
  ASSERT_TRUE(P().MouseMove("AboutFrm", "EmailTxt"));
  ASSERT_TRUE(P().PressKey(ui::Key::Escape));
  P().Advance(200ms);
  ASSERT_FALSE(P().Exists("AboutFrm"));

  // German chosen in the dialog, which is then closed without applying.
  PressStickerButton(1);
  // The program was started with language 0; choosing the option is enough to put German in force,
  // as the captions expected below show.
  ASSERT_TRUE(P().ChooseOption("OptFrm", "LangOpt", 1));
  ASSERT_TRUE(P().CloseWindow("OptFrm"));

  PressStickerButton(3);
  ASSERT_TRUE(Win("AboutFrm").shown);
  EXPECT_EQ(Lit(), "");
  EXPECT_FALSE(Ctl("AboutFrm", "ActImg", 1).visible);
  EXPECT_FALSE(Ctl("AboutFrm", "Timer1").timerEnabled);
  EXPECT_EQ(Caption("AboutFrm", "Label1", 0), "[ Email des Autors ]");
  EXPECT_EQ(Caption("AboutFrm", "Label1", 1), "[ Homepage des Autors ]");
  // The tooltip is the same text as in the first language, unlike the captions above.
  EXPECT_EQ(Tooltip("AboutFrm", "ActImg", 0), " Exit Program ");
  EXPECT_EQ(Ctl("AboutFrm", "ActImg", 0).picture, Ctl("ClockFrm", "ActImg", 0).picture);
}

}  // namespace
}  // namespace behaviour_test
