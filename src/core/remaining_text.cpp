// The remaining-time text. It runs on every refresh of the sticker all day, so it builds its
// one result string in place: no temporaries, one allocation at most.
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
  std::string text;
  // Room for the longest day count (7 digits), the three two-digit numbers and eight blanks.
  text.reserve(21 + words.day.size() + words.hour.size() + words.minute.size() +
               words.second.size());
  AppendPiece(text, dayDifference - 1, words.day);
  AppendPiece(text, 23 - clock.hours().count(), words.hour);
  AppendPiece(text, 59 - clock.minutes().count(), words.minute);
  AppendPiece(text, 59 - clock.seconds().count(), words.second);
  return text;
}

}  // namespace core
