// The size a text is drawn at so that it ends inside its room, on a made-up font whose width is
// known at every size.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ui/backend.h"

namespace {

// A font whose every character is `advance(size)` pixels wide: proportional to the size, with
// hinting's steps (a width that grows by whole pixels only every few sizes).
int Width(int characters, int size) {
  return characters * ((size * 3 + 1) / 5);
}

struct Case {
  std::string name;
  int designSize;
  int characters;
  int room;
  int expected;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class FittingSize : public ::testing::TestWithParam<Case> {};

TEST_P(FittingSize, IsTheLargestSizeNotAboveTheDesignsThatFits) {
  const Case& c = GetParam();
  const int size = ui::FittingSize(c.designSize, c.room, [&](int s) {
    EXPECT_GE(s, 1);
    EXPECT_LE(s, c.designSize);
    return Width(c.characters, s);
  });
  EXPECT_EQ(size, c.expected);
  if (c.expected > 1) {
    EXPECT_LE(Width(c.characters, size), c.room);
  }
  if (size < c.designSize && c.room > 0) {
    EXPECT_GT(Width(c.characters, size + 1), c.room);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FittingSize,
    ::testing::Values(
        // 32 characters at 12 px: 7 px each, 224 px.
        Case{"FitsAtTheDesignsSize", 12, 32, 224, 12}, Case{"FitsWithRoomToSpare", 12, 32, 300, 12},
        // One pixel short: 11 px gives 6 px characters.
        Case{"OneStepSmaller", 12, 32, 223, 11}, Case{"LongTextShrinksFar", 12, 100, 205, 4},
        Case{"VeryLongText", 12, 400, 205, 1}, Case{"ZeroWidth", 12, 32, 0, 1},
        Case{"NegativeWidth", 12, 32, -5, 1}, Case{"EmptyTextFitsAnywhere", 12, 0, 0, 12},
        Case{"DesignOfOnePixel", 1, 32, 10, 1}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A font whose width is not monotonic in its size (hinting may make one size narrower than the
// one below it): the largest size that fits is found, not the first below a wider one.
TEST(FittingSizeHinted, FindsAFittingSizeWhereWidthsStepBack) {
  const int widths[] = {0, 10, 20, 30, 40, 50, 65, 60, 80, 90, 100, 110, 120};
  const int size = ui::FittingSize(12, 62, [&](int s) { return widths[s]; });
  EXPECT_EQ(size, 7);
}

}  // namespace
