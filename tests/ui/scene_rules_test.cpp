// The rules every scene shares, on a small window of its own in the model's own geometry: which
// control is under a point, what makes a click, and the walk in painting order over a damaged
// area; and the bound on moving a window back to a place a window manager refuses.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ui/backend.h"
#include "ui/window.h"

namespace {

using ui::Area;
using ui::ControlDesign;
using ui::Kind;

enum Row { kTop, kBox, kInner, kOutside, kUnder, kHidden, kButton, kRowCount };

// From the top of the drawing order: a transparent label over a frame with two images (one
// reaching out of it), an opaque label under them all, a hidden image and a native button.
constexpr std::array kControls = {
    ControlDesign{
        .kind = Kind::Label, .name = "Top", .width = 100, .height = 100, .transparent = true},
    ControlDesign{
        .kind = Kind::Frame, .name = "Box", .left = 50, .top = 50, .width = 200, .height = 200},
    ControlDesign{.kind = Kind::Image,
                  .name = "Inner",
                  .container = kBox,
                  .left = 10,
                  .top = 10,
                  .width = 50,
                  .height = 50,
                  .tooltip = "tip"},
    ControlDesign{.kind = Kind::Image,
                  .name = "Outside",
                  .container = kBox,
                  .left = 180,
                  .top = 180,
                  .width = 100,
                  .height = 100},
    ControlDesign{.kind = Kind::Label, .name = "Under", .width = 300, .height = 300},
    ControlDesign{
        .kind = Kind::Image, .name = "Hidden", .width = 300, .height = 300, .visible = false},
    ControlDesign{.kind = Kind::PushButton, .name = "Button", .width = 300, .height = 300},
};
static_assert(kControls.size() == kRowCount);
constexpr ui::WindowDesign kDesign{
    .name = "SceneFrm", .width = 400, .height = 400, .controls = kControls};

bool Holds(const Area& area, ui::Twips x, ui::Twips y) {
  return x >= area.left && y >= area.top && x < area.Right() && y < area.Bottom();
}

class SceneRules : public ::testing::Test {
 protected:
  int At(ui::Twips x, ui::Twips y, bool tipsOnly = false) const {
    return ui::ControlAt(
        window_, [&](int id) { return Holds(ui::AbsolutePlace(window_, id), x, y); },
        [&](int id) { return !tipsOnly || !ui::StateOf(window_, id).tooltip.empty(); });
  }
  ui::Window window_{kDesign};
};

TEST_F(SceneRules, TheControlUnderAPointIsTheUppermostAndAFramesContentsComeFirst) {
  const struct {
    ui::Twips x, y;
    int control, tip;
  } cases[] = {
      {20, 20, kTop, -1},          // the uppermost row, though transparent
      {105, 105, kInner, kInner},  // in the frame: its contents before the frame
      {200, 200, kBox, -1},        // the frame's own ground; no tip there, nor below
      {240, 240, kOutside, -1},    // the part of an image that the frame holds
      {260, 260, kUnder, -1},      // out of the frame its image is not looked at
      {350, 350, -1, -1},          // neither the hidden image nor the native button
  };
  for (const auto& c : cases) {
    EXPECT_EQ(At(c.x, c.y), c.control) << c.x << "," << c.y;
    EXPECT_EQ(At(c.x, c.y, true), c.tip) << c.x << "," << c.y << " tips";
  }
  ui::Image(window_, kInner).SetVisible(false);
  EXPECT_EQ(At(105, 105), kBox);
}

TEST_F(SceneRules, AClickIsAPressAndAReleaseOnTheSameImageOrLabel) {
  const struct {
    int down, up, clicked;
  } cases[] = {
      {kTop, kTop, kTop}, {kInner, kInner, kInner}, {kTop, kInner, -1},
      {-1, kTop, -1},     {kTop, -1, -1},           {-1, -1, -1},
      {kBox, kBox, -1},   {kButton, kButton, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::ClickOf(window_, c.down, c.up), c.clicked) << c.down << "->" << c.up;
  }
}

// A painter that records what it draws, in the model's own geometry.
struct Recorder {
  const ui::Window& window;
  std::vector<std::string> drawn;
  bool Covers(int id, const Area& area) const {
    return ui::Intersect(ui::AbsolutePlace(window, id), area) == area;
  }
  void Ground(const Area&) { drawn.push_back("ground"); }
  Area Inside(int frame, const Area& clip) const {
    return ui::Intersect(clip, ui::AbsolutePlace(window, frame));
  }
  void Draw(int id, const Area& clip) {
    drawn.push_back(std::string(ui::StateOf(window, id).design->name) + " " +
                    std::to_string(clip.width) + "x" + std::to_string(clip.height));
  }
};

TEST_F(SceneRules, TheWalkStartsAtTheCoveringControlAndGoesUpFramesContentsAfterTheFrame) {
  Recorder inFrame{window_, {}};
  ui::PaintArea(window_, inFrame, Area{60, 60, 20, 20});
  // The frame covers the area: nothing below it is drawn, nor the ground; the transparent label
  // above does not cover it.
  EXPECT_EQ(inFrame.drawn,
            (std::vector<std::string>{"Box 20x20", "Outside 20x20", "Inner 20x20", "Top 20x20"}));

  Recorder onLabel{window_, {}};
  ui::PaintArea(window_, onLabel, Area{10, 10, 20, 20});
  EXPECT_EQ(onLabel.drawn, (std::vector<std::string>{"Under 20x20", "Box 20x20", "Outside 0x0",
                                                     "Inner 0x0", "Top 20x20"}));

  Recorder across{window_, {}};
  ui::PaintArea(window_, across, Area{280, 0, 100, 100});
  // Nothing covers an area reaching past the label: the ground first, then every visible row;
  // the frame draws within the area, its contents within what it leaves of it, here nothing.
  EXPECT_EQ(across.drawn, (std::vector<std::string>{"ground", "Under 100x100", "Box 100x100",
                                                    "Outside 0x0", "Inner 0x0", "Top 100x100"}));
}

TEST(Intersect, SharesWhatBothHoldAndIsEmptyAtTheLargerCornerOtherwise) {
  EXPECT_EQ(ui::Intersect({0, 0, 100, 100}, {50, 60, 100, 100}), (Area{50, 60, 50, 40}));
  EXPECT_EQ(ui::Intersect({0, 0, 10, 10}, {20, 30, 5, 5}), (Area{20, 30, 0, 0}));
  EXPECT_EQ(ui::Intersect({0, 0, 10, 10}, {10, 0, 5, 5}), (Area{10, 0, 0, 0}));
}

TEST(MoveBack, GivesUpAfterThreeRefusalsOfOnePlaceInARowUntilThePlaceIsNew) {
  ui::MoveBack moveBack;
  for (int refusal = 1; refusal <= 3; ++refusal) EXPECT_TRUE(moveBack.Refused(5, 10)) << refusal;
  EXPECT_FALSE(moveBack.Refused(5, 10));
  EXPECT_TRUE(moveBack.GivenUp());
  EXPECT_FALSE(moveBack.Refused(7, 10));  // given up: no place is moved back from

  moveBack.Forget();
  // Another place starts the count afresh, and so does the window standing where it should.
  EXPECT_TRUE(moveBack.Refused(5, 10));
  EXPECT_TRUE(moveBack.Refused(5, 10));
  EXPECT_TRUE(moveBack.Refused(0, 10));
  moveBack.Arrived();
  for (int refusal = 1; refusal <= 3; ++refusal) EXPECT_TRUE(moveBack.Refused(0, 10)) << refusal;
  EXPECT_FALSE(moveBack.Refused(0, 10));
}

TEST(ShownCaption, AnAccessKeysMarkTakesNoRoomAndADoubledOneShowsOnce) {
  struct Case {
    const char* caption;
    const char* shown;
  };
  for (const Case& c : {Case{"&Übernehmen", "Übernehmen"}, Case{"Save && &quit", "Save & quit"},
                        Case{"Apply", "Apply"}, Case{"end &", "end &"}, Case{"", ""}}) {
    EXPECT_EQ(ui::ShownCaption(c.caption), c.shown) << c.caption;
  }
}

}  // namespace
