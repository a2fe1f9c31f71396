// The sticker's remaining-time text for a moment, a target date and the unit words.
#pragma once

#include <string>
#include <string_view>

#include "core/date_value.h"

namespace core {

struct UnitWords {
  std::string_view day, hour, minute, second;
};

// Days, hours, minutes and seconds from `now` to the midnight that begins the target's date,
// less one second; the all-zero text from that midnight on, and for a target that names no date
// between years 1 and 9999. Callers read the clock once and pass it.
std::string RemainingText(LocalMoment now, DateValue target, const UnitWords& words);
// The same text written into `text`, whose storage is reused: a caller that keeps its string
// allocates nothing once it has grown to the longest text.
void RemainingText(std::string& text, LocalMoment now, DateValue target, const UnitWords& words);

}  // namespace core
