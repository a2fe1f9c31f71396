// DateValue conversions through std::chrono's calendar: a DateValue counts days from
// 1899-12-30, so every conversion is day arithmetic on local_days from that epoch.
#include "core/date_value.h"

#include <cstdint>

namespace core {

namespace {

using std::chrono::local_days;
using std::chrono::year_month_day;

constexpr local_days kEpoch{std::chrono::year{1899} / 12 / 30};
// The first and last day a DateValue may name, as day counts from the epoch.
constexpr auto kFirstDay = (local_days{std::chrono::year{1} / 1 / 1} - kEpoch).count();  // -693593
constexpr auto kLastDay =
    (local_days{std::chrono::year{9999} / 12 / 31} - kEpoch).count();  // 2958465

}  // namespace

DateValue ToDateValue(year_month_day date) {
  return static_cast<DateValue>((local_days{date} - kEpoch).count());
}

std::optional<local_days> LocalDayOf(DateValue value) {
  // The comparison is false for NaN, so NaN, infinities and every value beyond the two ends
  // leave before the conversion to an integer, which would be undefined for them.
  if (!(value >= static_cast<double>(kFirstDay) && value < static_cast<double>(kLastDay) + 1.0)) {
    return std::nullopt;
  }
  // The day that holds the value: the conversion cuts toward zero, one day too late for a time
  // of day before the epoch.
  auto dayCount = static_cast<std::int64_t>(value);
  if (static_cast<double>(dayCount) > value) --dayCount;
  return kEpoch + std::chrono::days{dayCount};
}

std::optional<year_month_day> CalendarDateOf(DateValue value) {
  const auto day = LocalDayOf(value);
  if (!day) return std::nullopt;
  return year_month_day{*day};
}

bool IsValidDate(int day, int month, int year) {
  // Out-of-range numbers are refused before they are narrowed into the calendar types.
  if (day < 1 || day > 31 || month < 1 || month > 12) return false;
  if (year < static_cast<int>(std::chrono::year::min()) ||
      year > static_cast<int>(std::chrono::year::max())) {
    return false;
  }
  return year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                        std::chrono::day{static_cast<unsigned>(day)}}
      .ok();
}

year_month_day CalendarDateOf(LocalMoment moment) {
  return year_month_day{std::chrono::floor<std::chrono::days>(moment)};
}

}  // namespace core
