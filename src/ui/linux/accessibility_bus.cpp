// Finding the accessibility bus of this display, without starting anything.
#include "ui/linux/accessibility_bus.h"

#include <X11/Xlib.h>
#include <dbus/dbus.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace ui::linux {
namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool RootHasBus(Display* display) {
  if (display == nullptr) return false;
  // An atom nobody made means no launcher ever ran on this display.
  const Atom property = XInternAtom(display, "AT_SPI_BUS", True);
  if (property == 0) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False,
                                        AnyPropertyType, &type, &format, &count, &after, &data);
  if (data != nullptr) XFree(data);
  return status == Success && type != 0 && count + after > 0;
}

// A session bus to ask without starting one: its address in the environment, or the user's bus
// in the runtime folder (which libdbus then finds by itself).
bool SessionBusKnown() {
  if (Set("DBUS_SESSION_BUS_ADDRESS")) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat status {};
  return runtime != nullptr && *runtime != '\0' &&
         stat((std::string(runtime) + "/bus").c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// Under Wayland the bus launcher leaves XWayland's root window alone: the accessibility bus is
// then found by its name on the session bus, asked through libdbus.
bool SessionBusHasBus() {
  if (!Set("WAYLAND_DISPLAY") || !SessionBusKnown()) return false;
  void* library = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  struct {
    decltype(&::dbus_error_init) errorInit;
    decltype(&::dbus_error_free) errorFree;
    decltype(&::dbus_bus_get_private) connect;
    decltype(&::dbus_connection_set_exit_on_disconnect) keepOnDisconnect;
    decltype(&::dbus_bus_name_has_owner) hasOwner;
    decltype(&::dbus_connection_close) close;
    decltype(&::dbus_connection_unref) unref;
  } dbus{};
  auto find = [library](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
    return function != nullptr;
  };
  bool found = false;
  if (find(dbus.errorInit, "dbus_error_init") && find(dbus.errorFree, "dbus_error_free") &&
      find(dbus.connect, "dbus_bus_get_private") &&
      find(dbus.keepOnDisconnect, "dbus_connection_set_exit_on_disconnect") &&
      find(dbus.hasOwner, "dbus_bus_name_has_owner") && find(dbus.close, "dbus_connection_close") &&
      find(dbus.unref, "dbus_connection_unref")) {
    DBusError error;
    dbus.errorInit(&error);
    if (DBusConnection* connection = dbus.connect(DBUS_BUS_SESSION, &error)) {
      dbus.keepOnDisconnect(connection, FALSE);
      found = dbus.hasOwner(connection, "org.a11y.Bus", &error) != FALSE;
      dbus.close(connection);
      dbus.unref(connection);
    }
    dbus.errorFree(&error);
  }
  // Found, the bridge needs the library anyway.
  if (!found) dlclose(library);
  return found;
}

}  // namespace

bool AccessibilityBusRunning(Display* display) {
  if (Set("NO_AT_BRIDGE")) return false;
  return Set("AT_SPI_BUS_ADDRESS") || RootHasBus(display) || SessionBusHasBus();
}

}  // namespace ui::linux
