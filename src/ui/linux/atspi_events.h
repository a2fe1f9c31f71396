// Which of the bridge's events a reader registered for. Readers register with the bus's registry
// by names such as "object:state-changed", "window" or "object:text-changed:insert", and the
// registry tells them in D-Bus's spelling ("Object:StateChanged:", "Window"): both name the same.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui::linux::atspi {

// `name` as the bridge compares it: lower case, without dashes.
std::string PlainEventName(std::string_view name);

// The event `event` ("class:major:minor", as "object:state-changed:focused"; a minor of its own
// or none) is asked for by the registration `wanted`, in either spelling: each part it names
// must match, and a part it leaves out or empty stands for any.
bool Asks(std::string_view wanted, std::string_view event);

// The registrations readers made, as the registry tells them: its list at the start, then each
// registration and deregistration as it comes.
class Listeners {
 public:
  void Replace(std::vector<std::pair<std::string, std::string>> registrations);
  void Registered(std::string_view bus, std::string_view event);
  // One registration of `bus` for `event` goes; an empty `event` (the reader left the bus) takes
  // all of that reader's.
  void Deregistered(std::string_view bus, std::string_view event);
  void Clear() { registrations_.clear(); }
  bool Any() const { return !registrations_.empty(); }
  // Some reader registered for `event` ("object:state-changed:focused").
  bool Want(std::string_view event) const;

 private:
  std::vector<std::pair<std::string, std::string>> registrations_;  // bus, event
};

}  // namespace ui::linux::atspi
