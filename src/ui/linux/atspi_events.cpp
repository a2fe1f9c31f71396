// Matching the events the bridge sends against the registrations readers made.
#include "ui/linux/atspi_events.h"

#include <algorithm>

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

void Listeners::Replace(std::vector<std::pair<std::string, std::string>> registrations) {
  registrations_ = std::move(registrations);
}

void Listeners::Registered(std::string_view bus, std::string_view event) {
  registrations_.emplace_back(bus, event);
}

void Listeners::Deregistered(std::string_view bus, std::string_view event) {
  if (event.empty()) {
    std::erase_if(registrations_, [bus](const auto& r) { return r.first == bus; });
    return;
  }
  const auto gone = std::find_if(registrations_.begin(), registrations_.end(), [&](const auto& r) {
    return r.first == bus && r.second == event;
  });
  if (gone != registrations_.end()) registrations_.erase(gone);
}

bool Listeners::Want(std::string_view event) const {
  return std::any_of(registrations_.begin(), registrations_.end(),
                     [event](const auto& r) { return Asks(r.second, event); });
}

}  // namespace ui::linux::atspi
