// The accessibility libraries of the desktop (GLib, GObject, ATK and the ATK bridge to AT-SPI),
// loaded at run time and only when an accessibility bus is running: the program itself links
// none of them, so a desktop without a screen reader neither loads nor pays for them. No toolkit
// is known here: the toolkit serves GLib's main context, which the bridge's D-Bus connection
// runs on, from its own event loop.
#pragma once

#include <atk-bridge.h>
#include <atk/atk.h>
#include <glib-object.h>

namespace ui::linux::atk {

// The functions the program calls, looked up in the loaded libraries.
struct Library {
#define MORVANE_ATK_FUNCTIONS(X)    \
  X(g_free)                         \
  X(g_strdup)                       \
  X(g_quark_from_string)            \
  X(g_main_context_default)         \
  X(g_main_context_iteration)       \
  X(g_main_context_acquire)         \
  X(g_main_context_release)         \
  X(g_main_context_prepare)         \
  X(g_main_context_query)           \
  X(g_main_context_check)           \
  X(g_type_register_static)         \
  X(g_type_add_interface_static)    \
  X(g_type_class_ref)               \
  X(g_type_class_peek_parent)       \
  X(g_type_from_name)               \
  X(g_object_new)                   \
  X(g_object_ref)                   \
  X(g_object_unref)                 \
  X(g_object_notify)                \
  X(g_signal_lookup)                \
  X(g_signal_emit_by_name)          \
  X(g_signal_add_emission_hook)     \
  X(g_signal_remove_emission_hook)  \
  X(atk_object_get_type)            \
  X(atk_util_get_type)              \
  X(atk_component_get_type)         \
  X(atk_action_get_type)            \
  X(atk_text_get_type)              \
  X(atk_selection_get_type)         \
  X(atk_window_get_type)            \
  X(atk_object_set_role)            \
  X(atk_object_notify_state_change) \
  X(atk_state_set_new)              \
  X(atk_state_set_add_state)        \
  X(atk_bridge_adaptor_init)
#define MORVANE_ATK_MEMBER(name) decltype(&::name) name = nullptr;
  MORVANE_ATK_FUNCTIONS(MORVANE_ATK_MEMBER)
#undef MORVANE_ATK_MEMBER
};

// Loads the libraries; nullptr when one is missing or lacks a function (an old or partial
// installation), in which case the program runs on unread.
const Library* Load();

}  // namespace ui::linux::atk
