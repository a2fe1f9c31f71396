// Which of the bridge's events a reader registered for. Readers register with the bus's registry
// by names such as "object:state-changed", "window" or "object:text-changed:insert", and the
// registry tells them in D-Bus's spelling ("Object:StateChanged:", "Window"): both name the same.
#pragma once

#include <string>
#include <string_view>

namespace ui::linux::atspi {

// `name` as the bridge compares it: lower case, without dashes.
std::string PlainEventName(std::string_view name);

// The event `event` ("class:major:minor", as "object:state-changed:focused"; a minor of its own
// or none) is asked for by the registration `wanted`, in either spelling: each part it names
// must match, and a part it leaves out or empty stands for any.
bool Asks(std::string_view wanted, std::string_view event);

}  // namespace ui::linux::atspi
