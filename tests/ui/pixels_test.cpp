// The model's rules in pixels that both native scenes draw by: rounding twips to pixels, where a
// picture goes in its place, an auto-size label's box, a group box's line, a centred window.
#include "ui/pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using ui::Box;

TEST(Pixels, TwipsRoundToTheNearestPixelHalvesAwayFromZeroAndAreasThatMeetStillMeet) {
  struct Case {
    int a, b, c, result;
  };
  for (const Case& c :
       {Case{1440, 96, 1440, 96}, Case{7, 96, 1440, 0}, Case{8, 96, 1440, 1},
        Case{-8, 96, 1440, -1}, Case{22, 144, 1440, 2}, Case{15, 1, -2, -8}, Case{3, 5, 0, 0}}) {
    EXPECT_EQ(ui::ScaleRounded(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
  }
  // At 144 DPI two areas of 105 twips side by side are 11 and 10 pixels wide, edge to edge.
  const Box first = ui::PixelsOf({0, 0, 105, 30}, 144);
  const Box second = ui::PixelsOf({105, 0, 105, 30}, 144);
  EXPECT_EQ(first, (Box{0, 0, 11, 3}));
  EXPECT_EQ(second.x, first.Right());
  EXPECT_EQ(second.Right(), ui::TwipsToPixels(210, 144));
  // Back and forth, a pixel count stays what it was at every DPI up to 1440.
  for (int dpi : {96, 120, 144, 192, 288}) {
    for (int pixels : {1, 17, 1279, 1280}) {
      EXPECT_EQ(ui::TwipsToPixels(ui::PixelsToTwips(pixels, dpi), dpi), pixels) << dpi;
    }
  }
}

constexpr std::uint32_t kPixels[32 * 32] = {};
constexpr std::array kSizes = {resources::Bitmap{32, 32, kPixels},
                               resources::Bitmap{16, 16, kPixels}};
constexpr resources::PictureData kTwoSizes{"two sizes", kSizes};

TEST(Pixels, APictureGrowsByWholeFactorsCentredOrTakesTheSizeThatSuitsAStretchedPlace) {
  const ui::ControlDesign natural{.kind = ui::Kind::Image, .name = "Natural"};
  const ui::ControlDesign stretched{.kind = ui::Kind::Image, .name = "Stretched", .stretch = true};
  ui::ControlState state;
  state.design = &natural;
  state.picture = ui::Picture(&kTwoSizes);
  const Box place{10, 20, 100, 50};
  struct Case {
    int dpi;
    Box dest;
  };
  for (const Case& c :
       {Case{96, {44, 29, 32, 32}}, Case{144, {44, 29, 32, 32}}, Case{192, {28, 13, 64, 64}}}) {
    const ui::PictureDrawing drawing = ui::PictureIn(state, place, c.dpi);
    EXPECT_EQ(drawing.bitmap, &kSizes[0]) << c.dpi;
    EXPECT_EQ(drawing.dest, c.dest) << c.dpi;
  }
  state.design = &stretched;
  const ui::PictureDrawing small = ui::PictureIn(state, Box{0, 0, 16, 16}, 192);
  EXPECT_EQ(small.bitmap, &kSizes[1]);
  EXPECT_EQ(small.dest, (Box{0, 0, 16, 16}));
  EXPECT_EQ(ui::PictureIn(state, Box{0, 0, 20, 16}, 96).bitmap, &kSizes[0]);
  EXPECT_EQ(ui::PictureIn(state, Box{0, 0, 40, 40}, 96).bitmap, &kSizes[0]);  // the largest
  state.picture = ui::Picture();
  EXPECT_EQ(ui::PictureIn(state, place, 96).bitmap, nullptr);
}

TEST(Pixels, AnAutoSizeLabelFitsItsTextFromItsLeftEdgeOrItsCentre) {
  const Box place{10, 5, 100, 20};
  const ui::ControlDesign left{.kind = ui::Kind::Label, .name = "Left", .autoSize = true};
  const ui::ControlDesign centred{
      .kind = ui::Kind::Label, .name = "Centred", .align = ui::TextAlign::Center, .autoSize = true};
  const ui::ControlDesign fixed{
      .kind = ui::Kind::Label, .name = "Fixed", .align = ui::TextAlign::Center};
  EXPECT_EQ(ui::LabelBox(left, place, 41, 13), (Box{10, 5, 41, 13}));
  EXPECT_EQ(ui::LabelBox(centred, place, 41, 13), (Box{39, 5, 41, 13}));
  EXPECT_EQ(ui::LabelBox(centred, place, 140, 13), (Box{-10, 5, 140, 13}));  // wider: both sides
  EXPECT_EQ(ui::LabelBox(fixed, place, 41, 13), place);
}

TEST(Pixels, AGroupBoxLineRunsFromACaptionsMiddleAndAWindowCentresOnTheScreen) {
  EXPECT_EQ(ui::GroupBoxLine(Box{8, 40, 150, 60}, 15), (Box{8, 46, 150, 54}));
  EXPECT_EQ(ui::CentredIn(Box{1024, 0, 1280, 800}, 160, 108), (Box{1584, 346, 160, 108}));
}

// The mark takes one pixel more on the left and top and ends on the place's last column and row,
// the same pixels at every DPI, at the window's edge too.
TEST(Pixels, AFocusMarkRunsOnePixelOutsideTheLeftAndTopOfItsPlace) {
  const struct {
    Box place, mark;
  } cases[] = {
      {Box{10, 4, 24, 16}, Box{9, 3, 25, 17}},
      {Box{0, 0, 48, 32}, Box{-1, -1, 49, 33}},
      {Box{100, 2, 1, 1}, Box{99, 1, 2, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::FocusMarkBox(c.place), c.mark) << c.place.x << "," << c.place.y;
  }
}

}  // namespace
