// The remaining-time text. It runs on every refresh of the sticker all day, so it builds its
// one result string in place: no temporaries, one allocation at most.
#include "core/remaining_text.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace core {

namespace {

// The decimal digits of `value`, shortest form, into `buffer`; returns their count.
template <std::size_t N>
std::size_t Digits(std::array<char, N>& buffer, std::int64_t value) {
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  (void)ec;  // 20 characters hold every 64-bit number
  return static_cast<std::size_t>(end - buffer.data());
}

std::string AllZeroText(const UnitWords& words) {
  std::string text;
  text.reserve(16 + words.day.size() + words.hour.size() + words.minute.size() +
               words.second.size());
  text += " 0 ";
  text += words.day;
  text += " 0 ";
  text += words.hour;
  text += " 0 ";
  text += words.minute;
  text += " 0 ";
  text += words.second;
  return text;
}

}  // namespace

std::string RemainingText(LocalMoment now, DateValue target, const UnitWords& words) {
  const auto targetDay = LocalDayOf(target);
  if (!targetDay) return AllZeroText(words);

  const auto today = std::chrono::floor<std::chrono::days>(now);
  const std::int64_t dayDifference = (*targetDay - today).count();
  if (dayDifference <= 0) return AllZeroText(words);

  // The numbers come from the wall clock's hour, minute and second, so they follow the clock
  // on a day on which it is put forward or back.
  const std::chrono::hh_mm_ss<std::chrono::milliseconds> clock{now - today};
  std::array<char, 20> days{};
  const std::size_t dayLength = Digits(days, dayDifference - 1);
  std::array<char, 2> hours{}, minutes{}, seconds{};
  const std::size_t hourLength = Digits(hours, 23 - clock.hours().count());
  const std::size_t minuteLength = Digits(minutes, 59 - clock.minutes().count());
  const std::size_t secondLength = Digits(seconds, 59 - clock.seconds().count());

  std::string text;
  text.reserve(dayLength + hourLength + minuteLength + secondLength + 8 + words.day.size() +
               words.hour.size() + words.minute.size() + words.second.size());
  text.append(days.data(), dayLength);
  text += ' ';
  text += words.day;
  text += ' ';
  text.append(hours.data(), hourLength);
  text += ' ';
  text += words.hour;
  text += ' ';
  text.append(minutes.data(), minuteLength);
  text += ' ';
  text += words.minute;
  text += ' ';
  text.append(seconds.data(), secondLength);
  text += ' ';
  text += words.second;
  text += ' ';
  return text;
}

}  // namespace core
