// Tests of the pictures as the windows get them: the button pictures' frame, face and pressed
// form, the alarm clock's sizes and colours, and the icon file the build wrote for Windows.
#include "resources/pictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using resources::Bitmap;
using resources::PictureData;

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kGrey = 0xFF808080;
constexpr std::uint32_t kFace = 0xFFC0C0C0;

std::uint32_t At(const Bitmap& bitmap, int x, int y) {
  return bitmap.argb[y * bitmap.width + x];
}
std::uint32_t Alpha(std::uint32_t argb) {
  return argb >> 24;
}

struct Button {
  const char* glyph;
  const PictureData& raised;
  const PictureData& sunken;
};

const Button kButtons[] = {
    {"cross", resources::kCrossRaised, resources::kCrossSunken},
    {"tool", resources::kToolRaised, resources::kToolSunken},
    {"right arrow", resources::kRightArrowRaised, resources::kRightArrowSunken},
    {"left arrow", resources::kLeftArrowRaised, resources::kLeftArrowSunken},
    {"question mark", resources::kQuestionRaised, resources::kQuestionSunken},
};

// The drawn area of a button picture, and its inside within the one-pixel edge.
constexpr int kAreaWidth = 15;
constexpr int kAreaHeight = 14;

void ExpectButtonShape(const PictureData& picture, std::uint32_t topLeftEdge,
                       std::uint32_t bottomRightEdge) {
  SCOPED_TRACE(std::string(picture.name));
  ASSERT_EQ(picture.sizes.size(), 1u);
  const Bitmap& bitmap = picture.sizes[0];
  ASSERT_EQ(bitmap.width, 16);
  ASSERT_EQ(bitmap.height, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const std::uint32_t p = At(bitmap, x, y);
      SCOPED_TRACE("x " + std::to_string(x) + ", y " + std::to_string(y));
      if (x >= kAreaWidth || y >= kAreaHeight) {
        EXPECT_EQ(Alpha(p), 0u) << "outside the drawn area";
        continue;
      }
      ASSERT_EQ(Alpha(p), 255u) << "inside the drawn area";
      // The top-right and bottom-left corners belong to both edges; either colour is right.
      const bool topOrLeft = x == 0 || y == 0;
      const bool bottomOrRight = x == kAreaWidth - 1 || y == kAreaHeight - 1;
      if (topOrLeft && !bottomOrRight) {
        EXPECT_EQ(p, topLeftEdge);
      }
      if (bottomOrRight && !topOrLeft) {
        EXPECT_EQ(p, bottomRightEdge);
      }
      if (!topOrLeft && !bottomOrRight) {
        EXPECT_TRUE(p == kFace || p == kBlack || p == kGrey || p == kWhite)
            << std::hex << p << " is not face, black, grey or white";
      }
    }
  }
}

TEST(ButtonPictures, RaisedHaveWhiteTopLeftAndBlackBottomRightEdges) {
  for (const Button& button : kButtons) ExpectButtonShape(button.raised, kWhite, kBlack);
}

TEST(ButtonPictures, SunkenHaveBlackTopLeftAndWhiteBottomRightEdges) {
  for (const Button& button : kButtons) ExpectButtonShape(button.sunken, kBlack, kWhite);
}

// Inside the edge, the pressed form is the normal form one row lower: nothing of the glyph is
// cut off at the bottom, and a row of plain face opens above it.
TEST(ButtonPictures, SunkenGlyphIsTheRaisedGlyphOneRowLower) {
  for (const Button& button : kButtons) {
    SCOPED_TRACE(button.glyph);
    const Bitmap& raised = button.raised.sizes[0];
    const Bitmap& sunken = button.sunken.sizes[0];
    for (int x = 1; x < kAreaWidth - 1; ++x) {
      SCOPED_TRACE("x " + std::to_string(x));
      EXPECT_EQ(At(raised, x, kAreaHeight - 2), kFace)
          << "the raised glyph would lose its last row";
      EXPECT_EQ(At(sunken, x, 1), kFace);
      for (int y = 2; y < kAreaHeight - 1; ++y) EXPECT_EQ(At(sunken, x, y), At(raised, x, y - 1));
    }
  }
}

// A black glyph on a silver face: face is most of the inside, black most of the glyph.
TEST(ButtonPictures, GlyphIsMostlyBlackOnASilverFace) {
  std::set<std::vector<std::uint32_t>> glyphs;
  for (const Button& button : kButtons) {
    SCOPED_TRACE(button.glyph);
    const Bitmap& raised = button.raised.sizes[0];
    int face = 0;
    int black = 0;
    int other = 0;
    std::vector<std::uint32_t> inside;
    for (int y = 1; y < kAreaHeight - 1; ++y) {
      for (int x = 1; x < kAreaWidth - 1; ++x) {
        const std::uint32_t p = At(raised, x, y);
        inside.push_back(p);
        (p == kFace ? face : p == kBlack ? black : other)++;
      }
    }
    EXPECT_GT(face, black + other);
    EXPECT_GE(black, 12);
    EXPECT_LT(other, black / 2) << "only a few grey and white pixels";
    glyphs.insert(inside);
  }
  EXPECT_EQ(glyphs.size(), std::size(kButtons)) << "two buttons show the same glyph";
}

// The horizontal centre of the black pixels, relative to the middle of their extent: a triangle
// has its mass towards its base, away from its tip.
double MassOffset(const Bitmap& bitmap) {
  int minX = bitmap.width;
  int maxX = -1;
  double sumX = 0;
  int count = 0;
  for (int y = 1; y < kAreaHeight - 1; ++y) {
    for (int x = 1; x < kAreaWidth - 1; ++x) {
      if (At(bitmap, x, y) != kBlack) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      sumX += x;
      ++count;
    }
  }
  return count == 0 ? 0 : sumX / count - (minX + maxX) / 2.0;
}

TEST(ButtonPictures, ArrowsPointTheirWay) {
  EXPECT_LT(MassOffset(resources::kRightArrowRaised.sizes[0]), -0.5) << "right arrow";
  EXPECT_LT(MassOffset(resources::kRightArrowSunken.sizes[0]), -0.5) << "right arrow, sunken";
  EXPECT_GT(MassOffset(resources::kLeftArrowRaised.sizes[0]), 0.5) << "left arrow";
  EXPECT_GT(MassOffset(resources::kLeftArrowSunken.sizes[0]), 0.5) << "left arrow, sunken";
}

TEST(AlarmClock, HasBothIconSizesOnATransparentGroundIn16Colours) {
  const PictureData& clock = resources::kAlarmClock;
  ASSERT_EQ(clock.sizes.size(), 2u);
  EXPECT_EQ(clock.sizes[0].width, 32);
  EXPECT_EQ(clock.sizes[0].height, 32);
  EXPECT_EQ(clock.sizes[1].width, 16);
  EXPECT_EQ(clock.sizes[1].height, 16);
  for (const Bitmap& bitmap : clock.sizes) {
    SCOPED_TRACE(std::to_string(bitmap.width));
    std::set<std::uint32_t> colours;
    int transparent = 0;
    for (int i = 0; i < bitmap.width * bitmap.height; ++i) {
      const std::uint32_t p = bitmap.argb[i];
      ASSERT_TRUE(Alpha(p) == 0 || Alpha(p) == 255) << std::hex << p;
      if (Alpha(p) == 0) {
        ++transparent;
      } else {
        colours.insert(p);
      }
    }
    const int last = bitmap.width - 1;
    for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
      EXPECT_EQ(Alpha(At(bitmap, x, y)), 0u) << "corner " << x << ", " << y;
    }
    EXPECT_GT(transparent, bitmap.width * bitmap.height / 6);
    EXPECT_LE(colours.size(), 16u);
    // A red clock with a white face, black hands and a magenta second hand.
    for (std::uint32_t colour : {0xFFFF0000u, kWhite, kBlack, 0xFFFF00FFu}) {
      EXPECT_EQ(colours.count(colour), 1u) << std::hex << colour;
    }
    // The face is white around the middle.
    EXPECT_EQ(At(bitmap, bitmap.width / 4 + 2, bitmap.height / 2 + 1), kWhite);
  }
}

// The icon file as Windows reads it: a directory, largest first, of the maps' sizes as 16-colour
// frames (a BITMAPINFOHEADER with the height doubled, the palette, the 4-bit pixels bottom-up,
// the AND mask bottom-up), the windows' 16 and 32 pixels among them, and the sizes drawn from the
// SVG as PNG-compressed frames.
class IconFile : public testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(MORVANE_ICON_FILE, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << MORVANE_ICON_FILE;
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::uint32_t U8(std::size_t at) const {
    return at < bytes_.size() ? static_cast<unsigned char>(bytes_[at]) : 0xFFFFFFFFu;
  }
  std::uint32_t U16(std::size_t at) const { return U8(at) | U8(at + 1) << 8; }
  std::uint32_t U32(std::size_t at) const { return U16(at) | U16(at + 2) << 16; }
  std::uint32_t Big32(std::size_t at) const {
    return U8(at) << 24 | U8(at + 1) << 16 | U8(at + 2) << 8 | U8(at + 3);
  }

  // Checks a 16-colour frame of n pixels: its layout, and its pixels against the picture the
  // windows draw, where there is one of that size.
  void ExpectSixteenColours(int n, const Bitmap* picture, std::size_t offset,
                            std::size_t size) const {
    EXPECT_EQ(U32(offset), 40u) << "BITMAPINFOHEADER";
    EXPECT_EQ(U32(offset + 4), static_cast<std::uint32_t>(n));
    EXPECT_EQ(U32(offset + 8), static_cast<std::uint32_t>(n * 2));
    EXPECT_EQ(U16(offset + 12), 1u);
    EXPECT_EQ(U16(offset + 14), 4u);
    EXPECT_EQ(U32(offset + 16), 0u) << "BI_RGB";
    const std::size_t palette = offset + 40;
    const std::size_t pixels = palette + 16 * 4;
    const auto side = static_cast<std::size_t>(n);
    const std::size_t stride = (side * 4 + 31) / 32 * 4;
    const std::size_t maskStride = (side + 31) / 32 * 4;
    const std::size_t mask = pixels + stride * side;
    ASSERT_EQ(mask + maskStride * side, offset + size);
    if (picture == nullptr) return;
    const Bitmap& bitmap = *picture;
    for (int y = 0; y < bitmap.height; ++y) {
      const auto row = static_cast<std::size_t>(bitmap.height - 1 - y);
      for (int x = 0; x < bitmap.width; ++x) {
        const std::uint32_t expected = At(bitmap, x, y);
        const auto column = static_cast<std::size_t>(x);
        const std::uint32_t pair = U8(pixels + row * stride + column / 2);
        const std::uint32_t index = x % 2 == 0 ? pair >> 4 : pair & 0xF;
        const bool masked = (U8(mask + row * maskStride + column / 8) & (0x80u >> (x % 8))) != 0;
        ASSERT_EQ(masked, Alpha(expected) == 0) << "mask at x " << x << ", y " << y;
        if (!masked) {
          ASSERT_EQ(0xFF000000u | (U32(palette + 4 * index) & 0xFFFFFFu), expected)
              << "pixel at x " << x << ", y " << y;
        }
      }
    }
  }

  std::vector<char> bytes_;
};

TEST_F(IconFile, HoldsTheMapsSizesAndTheDrawnOnesLargestFirst) {
  struct Frame {
    int pixels;
    bool png;
  };
  const Frame kFrames[] = {{256, true}, {48, true}, {32, false}, {24, false}, {16, false}};
  const std::size_t count = std::size(kFrames);
  ASSERT_GE(bytes_.size(), 6u + count * 16);
  EXPECT_EQ(U16(0), 0u);
  EXPECT_EQ(U16(2), 1u) << "type icon";
  ASSERT_EQ(U16(4), count);
  std::size_t end = 6 + count * 16;
  for (std::size_t entry = 0; entry < count; ++entry) {
    const int pixels = kFrames[entry].pixels;
    SCOPED_TRACE(std::to_string(pixels));
    const std::size_t dir = 6 + 16 * entry;
    EXPECT_EQ(U8(dir), static_cast<std::uint32_t>(pixels % 256));
    EXPECT_EQ(U8(dir + 1), static_cast<std::uint32_t>(pixels % 256));
    EXPECT_EQ(U16(dir + 4), 1u) << "planes";
    const std::size_t size = U32(dir + 8);
    const std::size_t offset = U32(dir + 12);
    EXPECT_EQ(offset, end) << "images follow each other without gaps or overlap";
    ASSERT_LE(offset + size, bytes_.size());
    end = offset + size;

    const Bitmap* drawn = nullptr;
    for (const Bitmap& bitmap : resources::kAlarmClock.sizes) {
      if (bitmap.width == pixels) drawn = &bitmap;
    }
    if (!kFrames[entry].png) {
      EXPECT_EQ(U8(dir + 2), 16u) << "colours";
      EXPECT_EQ(U16(dir + 6), 4u) << "bits per pixel";
      ExpectSixteenColours(pixels, drawn, offset, size);
    } else {
      EXPECT_EQ(U16(dir + 6), 32u) << "bits per pixel";
      EXPECT_EQ(Big32(offset), 0x89504E47u) << "a PNG";
      EXPECT_EQ(Big32(offset + 12), 0x49484452u) << "IHDR";
      EXPECT_EQ(Big32(offset + 16), static_cast<std::uint32_t>(pixels));
      EXPECT_EQ(Big32(offset + 20), static_cast<std::uint32_t>(pixels));
    }
  }
  EXPECT_EQ(end, bytes_.size()) << "nothing after the last image";
}

}  // namespace
