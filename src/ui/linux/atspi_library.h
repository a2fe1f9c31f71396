// The D-Bus library the accessibility bridge talks AT-SPI with (sd-bus, in the system's
// libsystemd), loaded at run time and only once an accessibility bus has answered: the program
// links no D-Bus library, so a desktop without a screen reader neither loads nor pays for it.
#pragma once

#include <systemd/sd-bus.h>

namespace ui::linux::atspi {

// The functions the bridge calls, looked up in the loaded library.
struct Library {
#define MORVANE_SD_BUS_FUNCTIONS(X)   \
  X(sd_bus_new)                       \
  X(sd_bus_set_address)               \
  X(sd_bus_set_bus_client)            \
  X(sd_bus_start)                     \
  X(sd_bus_close)                     \
  X(sd_bus_unref)                     \
  X(sd_bus_is_ready)                  \
  X(sd_bus_get_unique_name)           \
  X(sd_bus_get_fd)                    \
  X(sd_bus_get_events)                \
  X(sd_bus_get_timeout)               \
  X(sd_bus_process)                   \
  X(sd_bus_send)                      \
  X(sd_bus_add_fallback)              \
  X(sd_bus_add_object)                \
  X(sd_bus_match_signal_async)        \
  X(sd_bus_call_method_async)         \
  X(sd_bus_reply_method_return)       \
  X(sd_bus_reply_method_errorf)       \
  X(sd_bus_message_new_method_return) \
  X(sd_bus_message_new_signal)        \
  X(sd_bus_message_unref)             \
  X(sd_bus_message_append)            \
  X(sd_bus_message_append_basic)      \
  X(sd_bus_message_open_container)    \
  X(sd_bus_message_close_container)   \
  X(sd_bus_message_read)              \
  X(sd_bus_message_read_basic)        \
  X(sd_bus_message_enter_container)   \
  X(sd_bus_message_exit_container)    \
  X(sd_bus_message_is_method_error)   \
  X(sd_bus_message_get_path)          \
  X(sd_bus_message_get_interface)     \
  X(sd_bus_message_get_member)        \
  X(sd_bus_message_get_type)
#define MORVANE_SD_BUS_MEMBER(name) decltype(&::name) name = nullptr;
  MORVANE_SD_BUS_FUNCTIONS(MORVANE_SD_BUS_MEMBER)
#undef MORVANE_SD_BUS_MEMBER
};

// Loads the library; nullptr when it is missing or lacks a function (an old system), in which
// case the program runs on unread.
const Library* Load();

}  // namespace ui::linux::atspi
