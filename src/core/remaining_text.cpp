// The remaining-time text. It runs on every refresh of the sticker all day, so it builds its
// result in place in the caller's string: no temporaries, no allocation once the string is grown.
#include "core/remaining_text.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace core {

namespace {

// One piece of the running text: the number in its shortest decimal form, a blank, the unit
// word and a blank.
void AppendPiece(std::string& text, std::int64_t number, std::string_view word) {
  std::array<char, 20> digits{};  // every 64-bit number fits
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
  text.append(digits.data(), result.ptr);
  text += ' ';
  text += word;
  text += ' ';
}

void AllZeroText(std::string& text, const UnitWords& words) {
  text += " 0 ";
  text += words.day;
  text += " 0 ";
  text += words.hour;
  text += " 0 ";
  text += words.minute;
  text += " 0 ";
  text += words.second;
}

}  // namespace

std::string RemainingText(LocalMoment now, DateValue target, const UnitWords& words) {
  std::string text;
  RemainingText(text, now, target, words);
  return text;
}

void RemainingText(std::string& text, LocalMoment now, DateValue target, const UnitWords& words) {
  text.clear();
  // Room for the longest day count (7 digits), the three two-digit numbers and eight blanks.
  text.reserve(21 + words.day.size() + words.hour.size() + words.minute.size() +
               words.second.size());
  const auto targetDay = LocalDayOf(target);
  const auto today = std::chrono::floor<std::chrono::days>(now);
  const std::int64_t dayDifference = targetDay ? (*targetDay - today).count() : 0;
  if (dayDifference <= 0) {
    AllZeroText(text, words);
    return;
  }
  // The numbers come from the wall clock's hour, minute and second, so they follow the clock
  // on a day on which it is put forward or back.
  const std::chrono::hh_mm_ss<std::chrono::milliseconds> clock{now - today};
  AppendPiece(text, dayDifference - 1, words.day);
  AppendPiece(text, 23 - clock.hours().count(), words.hour);
  AppendPiece(text, 59 - clock.minutes().count(), words.minute);
  AppendPiece(text, 59 - clock.seconds().count(), words.second);
}

}  // namespace core
