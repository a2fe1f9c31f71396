// Matching the events the bridge sends against the registrations readers made.
#include "ui/linux/atspi_events.h"

namespace ui::linux::atspi {

std::string PlainEventName(std::string_view name) {
  std::string plain;
  for (const char c : name) {
    if (c != '-') plain += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return plain;
}

bool Asks(std::string_view wanted, std::string_view event) {
  const std::string want = PlainEventName(wanted);
  const std::string have = PlainEventName(event);
  std::string_view w = want, e = have;
  // The class, the major and the minor; a further part of a registration (the text-changed
  // events' "system") names nothing the bridge sends apart.
  for (int part = 0; part < 3; ++part) {
    const std::size_t wEnd = w.find(':');
    const std::size_t eEnd = e.find(':');
    const std::string_view wPart = w.substr(0, wEnd);
    if (!wPart.empty() && wPart != e.substr(0, eEnd)) return false;
    if (wEnd == std::string_view::npos) return true;
    w.remove_prefix(wEnd + 1);
    e = eEnd == std::string_view::npos ? std::string_view{} : e.substr(eEnd + 1);
  }
  return true;
}

}  // namespace ui::linux::atspi
