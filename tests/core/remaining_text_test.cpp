// The remaining-time text: the documented examples in both languages, targets that name no
// date, days on which the clocks change, and random moments against an independent oracle.
#include "core/remaining_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace {

using namespace std::chrono;
using core::DateValue;
using core::LocalMoment;
using core::RemainingText;
using core::UnitWords;

const UnitWords kEnglish{"Days", "Hrs", "Mins", "Secs"};
const UnitWords kGerman{"Tage", "Std", "Min", "Sek"};

// The moment is a plain wall-clock reading without a time zone, so building it gives the same
// result under any TZ.
LocalMoment At(year_month_day date, int h, int m, int s, int ms = 0) {
  return LocalMoment{local_days{date} + hours{h} + minutes{m} + seconds{s} + milliseconds{ms}};
}

// The result is a whole number and means the start of that date; tests that want a time of day add
// a fraction to it.
DateValue Target(year_month_day date) {
  return core::ToDateValue(date);
}

std::string DateText(year_month_day date) {
  return std::to_string(static_cast<int>(date.year())) + "-" +
         std::to_string(static_cast<unsigned>(date.month())) + "-" +
         std::to_string(static_cast<unsigned>(date.day()));
}

// The words are held by pointer, so a row must refer to a UnitWords that outlives it, as the two
// constants above do.
struct TextCase {
  const char* name;
  LocalMoment now;
  DateValue target;
  const UnitWords* words;
  const char* expected;
};

constexpr year_month_day kMay10{year{2024} / 5 / 10};

// The count stops one second short of midnight: from 14:25:10 there are 9:34:50 left, and 49
// seconds are shown. While the count runs, the text ends with a space; from the target date on it
// begins with one instead. So at 23:59:59 the zeros still have the space at the end, and the exact
// comparison tells the two forms apart. From 2000 to 2050 there are 50 times 365 days and 13 leap
// days, 18263 in all, of which noon leaves 18262 whole ones.
TEST(RemainingText, Examples) {
  const DateValue may10 = Target(kMay10);
  const TextCase cases[] = {
      {"14:25:10 the day before", At(year{2024} / 5 / 9, 14, 25, 10), may10, &kEnglish,
       "0 Days 9 Hrs 34 Mins 49 Secs "},
      {"14:25:10 the day before, German", At(year{2024} / 5 / 9, 14, 25, 10), may10, &kGerman,
       "0 Tage 9 Std 34 Min 49 Sek "},
      {"milliseconds do not count", At(year{2024} / 5 / 9, 14, 25, 10, 999), may10, &kEnglish,
       "0 Days 9 Hrs 34 Mins 49 Secs "},
      {"23:59:59 the day before", At(year{2024} / 5 / 9, 23, 59, 59), may10, &kEnglish,
       "0 Days 0 Hrs 0 Mins 0 Secs "},
      {"23:59:59.999 the day before, German", At(year{2024} / 5 / 9, 23, 59, 59, 999), may10,
       &kGerman, "0 Tage 0 Std 0 Min 0 Sek "},
      {"00:00:00 on the target date", At(kMay10, 0, 0, 0), may10, &kEnglish,
       " 0 Days 0 Hrs 0 Mins 0 Secs"},
      {"00:00:00 on the target date, German", At(kMay10, 0, 0, 0), may10, &kGerman,
       " 0 Tage 0 Std 0 Min 0 Sek"},
      {"later on the target date", At(kMay10, 17, 3, 0), may10, &kEnglish,
       " 0 Days 0 Hrs 0 Mins 0 Secs"},
      {"the day after", At(year{2024} / 5 / 11, 0, 0, 1), may10, &kEnglish,
       " 0 Days 0 Hrs 0 Mins 0 Secs"},
      {"years after, German", At(year{2049} / 1 / 1, 12, 0, 0), may10, &kGerman,
       " 0 Tage 0 Std 0 Min 0 Sek"},
      {"00:00:00 three days before", At(year{2024} / 5 / 7, 0, 0, 0), may10, &kEnglish,
       "2 Days 23 Hrs 59 Mins 59 Secs "},
      {"00:00:00 three days before, German", At(year{2024} / 5 / 7, 0, 0, 0), may10, &kGerman,
       "2 Tage 23 Std 59 Min 59 Sek "},
      {"08:05:00 ten days before, German", At(year{2024} / 4 / 30, 8, 5, 0), may10, &kGerman,
       "9 Tage 15 Std 54 Min 59 Sek "},
      {"08:05:00 ten days before", At(year{2024} / 4 / 30, 8, 5, 0), may10, &kEnglish,
       "9 Days 15 Hrs 54 Mins 59 Secs "},
      {"2000 to 2050, no digit grouping", At(year{2000} / 1 / 1, 12, 0, 0),
       Target(year{2050} / 1 / 1), &kEnglish, "18262 Days 11 Hrs 59 Mins 59 Secs "},
      {"2000 to 2050, German", At(year{2000} / 1 / 1, 12, 0, 0), Target(year{2050} / 1 / 1),
       &kGerman, "18262 Tage 11 Std 59 Min 59 Sek "},
      {"a time of day in the target changes nothing", At(year{2024} / 5 / 9, 14, 25, 10),
       may10 + 0.75, &kEnglish, "0 Days 9 Hrs 34 Mins 49 Secs "},
      {"a target just before its next midnight", At(year{2024} / 5 / 9, 14, 25, 10),
       may10 + 0.999999, &kEnglish, "0 Days 9 Hrs 34 Mins 49 Secs "},
      {"a target at 18:00 on today's date", At(kMay10, 12, 0, 0), may10 + 0.75, &kEnglish,
       " 0 Days 0 Hrs 0 Mins 0 Secs"},
      {"23:59:59 on 3 May to 4 May", At(year{2024} / 5 / 3, 23, 59, 59), Target(year{2024} / 5 / 4),
       &kEnglish, "0 Days 0 Hrs 0 Mins 0 Secs "},
      {"across the end of February in a leap year", At(year{2024} / 2 / 28, 0, 0, 0),
       Target(year{2024} / 3 / 1), &kEnglish, "1 Days 23 Hrs 59 Mins 59 Secs "},
      {"across a year's end", At(year{2023} / 12 / 31, 23, 0, 0), Target(year{2024} / 1 / 2),
       &kEnglish, "1 Days 0 Hrs 59 Mins 59 Secs "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RemainingText(c.now, c.target, *c.words), c.expected);
  }
}

TEST(RemainingText, UnitWordsAsTheyStand) {
  // Before the first language switch the words are empty; they are inserted as they are.
  const UnitWords empty{};
  // The spaces around each word stay even if the word is empty, which gives two spaces between the
  // numbers.
  EXPECT_EQ(RemainingText(At(year{2024} / 5 / 9, 14, 25, 10), Target(kMay10), empty),
            "0  9  34  49  ");
  EXPECT_EQ(RemainingText(At(kMay10, 0, 0, 0), Target(kMay10), empty), " 0  0  0  0 ");
}

// A target without a date is no error for the caller; it reads like a date already passed. The
// tiny values and -5.0 do name dates, in December 1899, and reach the same text because those
// dates are long gone.
TEST(RemainingText, TargetsThatNameNoDateGiveTheAllZeroText) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const DateValue targets[] = {
      std::numeric_limits<double>::quiet_NaN(),
      -std::numeric_limits<double>::quiet_NaN(),
      kInf,
      -kInf,
      1e300,
      -1e300,
      1e-300,
      -5.0,
      std::numeric_limits<double>::max(),
      std::numeric_limits<double>::lowest(),
      std::numeric_limits<double>::denorm_min(),
      9.3e18,
      2958466.0,  // 10000-01-01
      -693594.0,  // 0000-12-31
  };
  const LocalMoment now = At(year{2024} / 5 / 9, 14, 25, 10);
  for (const DateValue target : targets) {
    SCOPED_TRACE(target);
    EXPECT_EQ(RemainingText(now, target, kEnglish), " 0 Days 0 Hrs 0 Mins 0 Secs");
  }
  // The last day a DateValue may name still counts.
  EXPECT_EQ(RemainingText(At(year{9999} / 12 / 30, 0, 0, 0), 2958465.0, kEnglish),
            "0 Days 23 Hrs 59 Mins 59 Secs ");
}

#ifndef _WIN32

// Sets TZ for one test and puts the old value back afterwards.
class ZoneGuard {
 public:
  // The old value is copied before setenv, because the pointer from getenv may not survive the
  // change. tzset is needed since localtime_r is not bound to read TZ again by itself.
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // An unset TZ must be unset again, not made empty: an empty value selects UTC, while an unset
  // one selects the system's zone. Without this, later tests in the same process would run in the
  // wrong zone.
  ~ZoneGuard() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // A copy would restore the environment a second time, at the end of its own life, so copying is
  // ruled out.
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  // Empty means that TZ was not set, which differs from set to an empty string.
  std::optional<std::string> old_;
};

// The wall clock the C library shows for a UTC instant under the current TZ.
std::tm WallClock(sys_seconds instant) {
  const std::time_t t = static_cast<std::time_t>(instant.time_since_epoch().count());
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2. tm_isdst is
// dropped here: the two instants of a repeated autumn hour become the same moment.
LocalMoment MomentOf(const std::tm& tm) {
  return At(year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday, tm.tm_hour, tm.tm_min,
            tm.tm_sec);
}

// The time left is 23:59:59 minus the time of day, field by field, and never needs a borrow:
// 14:25:10 gives 9, 34 and 49. The caller passes the whole days, one less than the distance
// between the dates.
std::string RunningText(long long days, int hour, int minute, int second) {
  return std::to_string(days) + " Days " + std::to_string(23 - hour) + " Hrs " +
         std::to_string(59 - minute) + " Mins " + std::to_string(59 - second) + " Secs ";
}

// In a zone such as "<+01>-1" the brackets hold the name, and the sign of the offset is reversed
// by POSIX: -1 is one hour ahead of UTC. It needs no zone files and has no summer time.
struct ZoneCase {
  const char* zone;
  year_month_day day;  // a day in 2024, UTC, to walk through
  bool clocksChange;
};

TEST(RemainingText, FollowsTheWallClock) {
  // Without the zone files the name may silently act as UTC; the test would then fail for the
  // machine's sake, not the code's.
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) {
    GTEST_SKIP() << "no time zone data";
  }
  const ZoneCase cases[] = {
      {"Europe/Berlin", year{2024} / 3 / 31, true}, {"Europe/Berlin", year{2024} / 10 / 27, true},
      {"Europe/Berlin", year{2024} / 7 / 1, false}, {"<+01>-1", year{2024} / 3 / 31, false},
      {"<+01>-1", year{2024} / 10 / 27, false},     {"UTC0", year{2024} / 2 / 29, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zone << " " << DateText(c.day));
    // The guard lives for one round of the loop, so TZ is put back before the next case sets its
    // own.
    ZoneGuard zone(c.zone);
    // From 22:00 UTC the day before to 23:59:53 UTC, every 7 seconds times 127: every wall-clock
    // hour of the local day, across the change of the clocks.
    const sys_seconds from = sys_days{c.day} - hours{2};
    int clockChanges = 0;
    std::optional<int> lastDst;
    // The step is 889 seconds, or 14 minutes 49 seconds, so the minute and second shift from one
    // instant to the next. The 26 hours give 106 instants.
    for (sys_seconds instant = from; instant < from + hours{26}; instant += seconds{7 * 127}) {
      const std::tm tm = WallClock(instant);
      const LocalMoment now = MomentOf(tm);
      const local_days today = floor<days>(now);
      // A target ten days after the local date, and the next day.
      for (const int ahead : {1, 10}) {
        const DateValue target = core::ToDateValue(year_month_day{today + days{ahead}});
        // The expected text uses only the wall clock and the number of dates ahead. An hour
        // skipped or repeated before the target must not show up in it.
        EXPECT_EQ(RemainingText(now, target, kEnglish),
                  RunningText(ahead - 1, tm.tm_hour, tm.tm_min, tm.tm_sec))
            << "at " << instant.time_since_epoch().count() << " s";
      }
      // lastDst is empty at the first instant, so that the start of the walk is not counted as a
      // change.
      if (lastDst && tm.tm_isdst != *lastDst) ++clockChanges;
      lastDst = tm.tm_isdst;
    }
    // The walk did cross the change of the clocks, so the zone was in force.
    EXPECT_EQ(clockChanges, c.clocksChange ? 1 : 0);
  }
}

TEST(RemainingText, DayOfTheChangeInBerlin) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) {
    GTEST_SKIP() << "no time zone data";
  }
  ZoneGuard zone("Europe/Berlin");
  const DateValue april1 = core::ToDateValue(year{2024} / 4 / 1);
  const DateValue october28 = core::ToDateValue(year{2024} / 10 / 28);
  struct Case {
    sys_seconds instant;
    DateValue target;
    const char* expected;
  };
  // In both seasons the Berlin clocks change at 01:00 UTC. One second before that in March, 21
  // hours and 1 second really remain until midnight, yet the text says 22 hours, because it
  // follows the clock on the wall.
  const Case cases[] = {
      // 01:59:59 CET, then 03:00:00 CEST one second later: the hours drop by two.
      {sys_days{year{2024} / 3 / 31} + hours{0} + minutes{59} + seconds{59}, april1,
       "0 Days 22 Hrs 0 Mins 0 Secs "},
      {sys_days{year{2024} / 3 / 31} + hours{1}, april1, "0 Days 20 Hrs 59 Mins 59 Secs "},
      // 02:30 CEST, then 02:30 CET an hour later: the same text twice.
      {sys_days{year{2024} / 10 / 27} + minutes{30}, october28, "0 Days 21 Hrs 29 Mins 59 Secs "},
      {sys_days{year{2024} / 10 / 27} + hours{1} + minutes{30}, october28,
       "0 Days 21 Hrs 29 Mins 59 Secs "},
      // 00:30 local on the day of the change, still counted from the wall clock.
      {sys_days{year{2024} / 3 / 30} + hours{23} + minutes{30}, april1,
       "0 Days 23 Hrs 29 Mins 59 Secs "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.instant.time_since_epoch().count() << " s");
    // Each instant goes through the C library to a wall clock and only then to the function, which
    // never learns of the zone.
    EXPECT_EQ(RemainingText(MomentOf(WallClock(c.instant)), c.target, kEnglish), c.expected);
  }
}

#endif  // _WIN32

// Days from 1970-01-01 of a civil date, by the era arithmetic of the proleptic Gregorian
// calendar: a second derivation, independent of std::chrono, for the oracle.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the year before, so the year begins in March and a
  // leap day is its last day.
  y -= m <= 2;
  // Integer division cuts towards zero; taking off 399 first makes it a floor for negative years,
  // so yoe stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The day of the year counts from 0 on 1 March. For April, (153 * 1 + 2) / 5 gives 31, the days
  // of March.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 lie between 0000-03-01 and 1970-01-01. For 2000-01-01
  // the era is 4 and doe is 146037, which gives 10957.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The quotient is lowered by one when there is a remainder and the signs differ: -1 by 1000 is 0
// in C++, but -1 here. b must not be zero.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The text from whole seconds in a zone without clock changes: the seconds from now to the
// target's midnight, less one, split into days, hours, minutes and seconds.
std::string Oracle(std::int64_t nowMs, std::int64_t targetDay, const UnitWords& w) {
  const std::int64_t nowSecond = FloorDiv(nowMs, 1000);
  const std::int64_t today = FloorDiv(nowSecond, 86400);
  // A target on today's date already counts as reached, and this return has the space in front.
  if (targetDay <= today) {
    return " 0 " + std::string(w.day) + " 0 " + std::string(w.hour) + " 0 " +
           std::string(w.minute) + " 0 " + std::string(w.second);
  }
  // This cannot be negative: with the target at least one day ahead, the last second before
  // midnight leaves 0. At 14:25:10 it is 86400 - 51910 - 1 = 34489, which splits into 9, 34 and
  // 49.
  const std::int64_t left = targetDay * 86400 - nowSecond - 1;
  return std::to_string(left / 86400) + " " + std::string(w.day) + " " +
         std::to_string(left % 86400 / 3600) + " " + std::string(w.hour) + " " +
         std::to_string(left % 3600 / 60) + " " + std::string(w.minute) + " " +
         std::to_string(left % 60) + " " + std::string(w.second) + " ";
}

TEST(RemainingText, RandomMomentsAgreeWithAnOracle) {
  // The fixed seed makes a failure repeatable. The standard fixes the engine's numbers but not how
  // the distributions use them, so another standard library may draw other cases.
  std::mt19937_64 random(20240331);
  const std::int64_t first = DaysFromCivil(2000, 1, 1) * 86'400'000;
  // The distribution includes both ends, so the last moment is one millisecond before 2051.
  const std::int64_t last = DaysFromCivil(2051, 1, 1) * 86'400'000 - 1;
  std::uniform_int_distribution<std::int64_t> moment(first, last);
  std::uniform_int_distribution<int> yearOf(2000, 2050), monthOf(1, 12), dayOf(1, 31),
      nearby(-2, 3), coin(0, 1);
  // The fraction stays below 1, so adding it never moves a target to the next date.
  std::uniform_real_distribution<double> fraction(0.0, 0.999);
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t nowMs = moment(random);
    const LocalMoment now{milliseconds{nowMs}};
    int y = 0, m = 0, d = 0;
    // Half of the targets lie from two days before to three days after the moment. Dates drawn
    // from 51 years would hardly ever hit today or tomorrow, where the text changes its form.
    if (coin(random) == 0) {
      // Near the moment, where the boundaries lie.
      const auto date = year_month_day{floor<days>(now) + days{nearby(random)}};
      y = static_cast<int>(date.year());
      m = static_cast<int>(static_cast<unsigned>(date.month()));
      d = static_cast<int>(static_cast<unsigned>(date.day()));
    } else {
      // The day is drawn from 1 to 31 whatever the month, so dates such as 30 February come up and
      // are drawn again.
      do {
        y = yearOf(random);
        m = monthOf(random);
        d = dayOf(random);
      } while (!core::IsValidDate(d, m, y));
    }
    // The oracle gets its day from DaysFromCivil and the tested function gets its target from
    // ToDateValue, so a mistake in either conversion shows as a mismatch.
    const std::int64_t targetDay =
        DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    const DateValue target =
        core::ToDateValue(year{y} / m / d) + (coin(random) == 0 ? 0.0 : fraction(random));
    const UnitWords& words = coin(random) == 0 ? kEnglish : kGerman;
    // ASSERT ends the test at the first mismatch instead of reporting up to 20000 of them.
    ASSERT_EQ(RemainingText(now, target, words), Oracle(nowMs, targetDay, words))
        << "now " << nowMs << " ms, target " << y << "-" << m << "-" << d;
  }
}

}  // namespace
