// Loading the accessibility libraries at run time.
#include "ui/linux/atk_library.h"

#include <dlfcn.h>

namespace ui::linux::atk {
namespace {

// The bridge brings GLib, GObject, ATK and libdbus with it: every function is found through it.
constexpr const char* kBridge = "libatk-bridge-2.0.so.0";

}  // namespace

const Library* Load() {
  static const Library* loaded = [] {
    void* bridge = dlopen(kBridge, RTLD_NOW | RTLD_LOCAL);
    if (bridge == nullptr) return static_cast<const Library*>(nullptr);
    static Library library;
    bool complete = true;
#define MORVANE_ATK_LOOKUP(name)                                                 \
  library.name = reinterpret_cast<decltype(library.name)>(dlsym(bridge, #name)); \
  complete = complete && library.name != nullptr;
    MORVANE_ATK_FUNCTIONS(MORVANE_ATK_LOOKUP)
#undef MORVANE_ATK_LOOKUP
    return complete ? static_cast<const Library*>(&library) : nullptr;
  }();
  return loaded;
}

}  // namespace ui::linux::atk
