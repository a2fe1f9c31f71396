// DateValue conversions: whole days both ways, fractions, values that name no date, and the
// validity of a day, month and year.
#include "core/date_value.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

using namespace std::chrono;
using core::CalendarDateOf;
using core::DateValue;
using core::IsValidDate;
using core::ToDateValue;

// A date and a value that falls on it. Whole values are checked in both directions; values with a
// fraction are checked only from value to date, because many of them share one date.
struct DayCase {
  year_month_day date;
  DateValue value;
};

// Value 0 is 1899-12-30, so 1900-03-01 is 61: two days to 1 January, then 31 and 28, as 1900 has
// no leap day. Whole numbers of this size are exact in a double, so plain equality is enough.
TEST(DateValue, WholeDaysBothWays) {
  const DayCase cases[] = {
      {year{1899} / 12 / 30, 0.0},       {year{1899} / 12 / 31, 1.0},
      {year{1900} / 3 / 1, 61.0},        {year{2000} / 1 / 1, 36526.0},
      {year{2000} / 2 / 29, 36585.0},    {year{2010} / 1 / 1, 40179.0},
      {year{2024} / 12 / 24, 45650.0},   {year{2050} / 1 / 1, 54789.0},
      {year{2050} / 12 / 31, 55153.0},   {year{1} / 1 / 1, -693593.0},
      {year{9999} / 12 / 31, 2958465.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ToDateValue(c.date), c.value);
    EXPECT_EQ(CalendarDateOf(c.value), c.date);
  }
}

// The fraction must be floored, not cut towards zero: -0.5 belongs to day -1, 1899-12-29, while
// truncation would give day 0. The tiny -1e-300 checks the same edge.
TEST(DateValue, TimeOfDayIsDropped) {
  const DayCase cases[] = {
      {year{2000} / 1 / 1, 36526.5},         {year{2000} / 1 / 1, 36526.999999},
      {year{2000} / 1 / 1, 36526.0000001},   {year{2024} / 5 / 10, 45422.75},
      {year{1899} / 12 / 30, 1e-300},        {year{1899} / 12 / 29, -0.5},
      {year{1899} / 12 / 29, -1e-300},       {year{1899} / 12 / 25, -5.0},
      {year{9999} / 12 / 31, 2958465.99999}, {year{1} / 1 / 1, -693592.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CalendarDateOf(c.value), c.date);
  }
}

// These values have to be refused before they become an integer, since converting a double that
// does not fit is undefined behaviour. NaN also fails every ordered comparison, so a test for "too
// small or too large" alone would let it pass.
TEST(DateValue, ValuesThatNameNoDate) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const DateValue cases[] = {
      std::numeric_limits<double>::quiet_NaN(),
      -std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::signaling_NaN(),
      kInf,
      -kInf,
      1e300,
      -1e300,
      std::numeric_limits<double>::max(),
      std::numeric_limits<double>::lowest(),
      9.3e18,     // beyond a 64-bit integer
      2958466.0,  // 10000-01-01
      -693593.5,  // in 0000-12-31
      -693594.0,
  };
  for (const DateValue value : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(CalendarDateOf(value), std::nullopt);
    EXPECT_EQ(core::LocalDayOf(value), std::nullopt);
  }
}

struct ValidityCase {
  int day, month, year;
  bool valid;
};

// 1900 divides by 100 but not by 400, so it has no 29 February, while 2000 and 2400 do. The
// extreme numbers must be rejected as ints: std::chrono::year ends at 32767, so 40000 does not
// survive the conversion.
TEST(DateValue, IsValidDate) {
  const ValidityCase cases[] = {
      {29, 2, 2000, true},       {29, 2, 2004, true},    {29, 2, 2048, true},
      {29, 2, 2001, false},      {29, 2, 2050, false},   {29, 2, 1900, false},
      {29, 2, 2400, true},       {28, 2, 2001, true},    {30, 2, 2000, false},
      {31, 2, 2000, false},      {31, 4, 2024, false},   {31, 6, 2024, false},
      {31, 9, 2024, false},      {31, 11, 2024, false},  {30, 4, 2024, true},
      {31, 12, 2050, true},      {1, 1, 2000, true},     {0, 1, 2000, false},
      {32, 1, 2000, false},      {1, 0, 2000, false},    {1, 13, 2000, false},
      {-1, 1, 2000, false},      {1, -1, 2000, false},   {INT_MIN, 1, 2000, false},
      {1, INT_MAX, 2000, false}, {1, 1, INT_MAX, false}, {1, 1, INT_MIN, false},
      {1, 1, 40000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.day << "/" << c.month << "/" << c.year);
    EXPECT_EQ(IsValidDate(c.day, c.month, c.year), c.valid);
  }
}

TEST(DateValue, CalendarDateOfAMoment) {
  using core::LocalMoment;
  const local_days day{year{2024} / 3 / 31};
  EXPECT_EQ(CalendarDateOf(LocalMoment{day}), year{2024} / 3 / 31);
  EXPECT_EQ(
      CalendarDateOf(LocalMoment{day + hours{23} + minutes{59} + seconds{59} + milliseconds{999}}),
      year{2024} / 3 / 31);
  EXPECT_EQ(CalendarDateOf(LocalMoment{day + days{1}}), year{2024} / 4 / 1);
  // Before 1970 the count is negative; the date still floors to the day it falls on.
  const local_days old{year{1969} / 12 / 31};
  // This moment lies one hour before the epoch. Division towards zero would give day 0,
  // 1970-01-01; the floor gives day -1.
  EXPECT_EQ(CalendarDateOf(LocalMoment{old + hours{23}}), year{1969} / 12 / 31);
}

}  // namespace
