// Loading the D-Bus library at run time.
#include "ui/linux/atspi_library.h"

#include <dlfcn.h>

namespace ui::linux::atspi {

const Library* Load() {
  static const Library* loaded = [] {
    void* systemd = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (systemd == nullptr) return static_cast<const Library*>(nullptr);
    static Library library;
    bool complete = true;
#define MORVANE_SD_BUS_LOOKUP(name)                                               \
  library.name = reinterpret_cast<decltype(library.name)>(dlsym(systemd, #name)); \
  complete = complete && library.name != nullptr;
    MORVANE_SD_BUS_FUNCTIONS(MORVANE_SD_BUS_LOOKUP)
#undef MORVANE_SD_BUS_LOOKUP
    return complete ? static_cast<const Library*>(&library) : nullptr;
  }();
  return loaded;
}

}  // namespace ui::linux::atspi
