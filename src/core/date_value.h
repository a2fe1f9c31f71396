// DateValue, the settings' point in local time, and its conversions to and from the civil
// calendar, all through std::chrono's calendar types.
#pragma once

#include <chrono>
#include <optional>

namespace core {

// A point in local time as days since 1899-12-30 00:00: the integer part counts whole days, the
// fraction is the time of day (0.5 is 12:00).
using DateValue = double;

// The local wall clock, as the window services read it.
using LocalMoment = std::chrono::local_time<std::chrono::milliseconds>;

// The DateValue of a calendar date at 00:00.
DateValue ToDateValue(std::chrono::year_month_day date);

// The calendar date that `value` falls on (its time of day dropped); nullopt when it names no
// date between 0001-01-01 and 9999-12-31 (NaN, infinities, huge or tiny values).
std::optional<std::chrono::year_month_day> CalendarDateOf(DateValue value);

// The same date as a day count: floor(value) days after 1899-12-30; nullopt as above.
std::optional<std::chrono::local_days> LocalDayOf(DateValue value);

// True when day/month/year is a real date of the Gregorian calendar.
bool IsValidDate(int day, int month, int year);

// The calendar date of a local moment.
std::chrono::year_month_day CalendarDateOf(LocalMoment moment);

}  // namespace core
