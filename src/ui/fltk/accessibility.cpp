// The ATK objects of the program: the application, one window object for each shown window and
// one object for each thing a screen reader reads in it, made through GObject's type system from
// the libraries loaded at run time. Each object answers from a snapshot of the model taken after
// every batch of FLTK's events; comparing the new snapshot with the old one gives the events.
#include "ui/fltk/accessibility.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.h"
#include "ui/accessible_tree.h"
#include "ui/fltk/atk_library.h"
#include "ui/fltk/backend.h"
#include "ui/fltk/window.h"

namespace ui::fltk {
namespace {

const atk::Library* gAtk = nullptr;

// --- what a screen reader reads of a window ----------------------------------------------------

// States as bits, turned into ATK's when asked.
enum : unsigned {
  kEnabled = 1U << 0,
  kFocusable = 1U << 1,
  kFocused = 1U << 2,
  kPressed = 1U << 3,
  kChecked = 1U << 4,
  kActive = 1U << 5,
  kModal = 1U << 6,
  kCheckable = 1U << 7,
};

// One object as ATK shows it: a node of the model's tree in ATK's terms.
struct Node {
  AtkRole role = ATK_ROLE_INVALID;
  std::string name;
  std::string text;  // a label's text, the item a list shows
  unsigned states = 0;
  AccessibleNode source;        // the tree's node; for the window's value label its control alone
  Fl_Widget* widget = nullptr;  // a part of a message box: its widget
};

AtkRole RoleOf(const AccessibleNode& node, const ui::Window& window) {
  switch (node.role) {
    case AccessibleRole::Window:
      return IsDialog(window) ? ATK_ROLE_DIALOG : ATK_ROLE_FRAME;
    case AccessibleRole::PushButton:
      return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::Link:
      return ATK_ROLE_LINK;
    case AccessibleRole::Text:
      return ATK_ROLE_LABEL;
    case AccessibleRole::CheckBox:
      return ATK_ROLE_CHECK_BOX;
    case AccessibleRole::RadioButton:
      return ATK_ROLE_RADIO_BUTTON;
    case AccessibleRole::ComboBox:
      return ATK_ROLE_COMBO_BOX;
  }
  return ATK_ROLE_INVALID;
}

Node NodeOf(const AccessibleNode& source, const NativeWindow& native) {
  const ui::Window& window = *native.Model();
  Node node;
  node.role = RoleOf(source, window);
  node.name = source.name;
  node.source = source;
  if (native.TakesInput()) node.states |= kEnabled;
  if (source.focusable) node.states |= kFocusable;
  if (source.focused && native.Focused()) node.states |= kFocused;
  if (source.pressed) node.states |= kPressed;
  if (source.role == AccessibleRole::CheckBox || source.role == AccessibleRole::RadioButton) {
    node.states |= kCheckable;
    if (source.checked) node.states |= kChecked;
  }
  switch (source.role) {
    case AccessibleRole::Window:
      // A window without a title (the sticker, the about box) is the program's.
      if (node.name.empty()) node.name = core::kProgramName;
      if (native.Focused()) node.states |= kActive;
      if (window.Modal()) node.states |= kModal;
      break;
    case AccessibleRole::Text:
      node.text = source.name;
      break;
    case AccessibleRole::ComboBox:
      node.text = source.value;
      break;
    default:
      break;
  }
  return node;
}

// The window's object and its children: the tree's parts and, for a window whose value is the
// text of its one label, that label first, with the value as its text.
Node WindowNode(const NativeWindow& native, std::vector<Node>& children) {
  const AccessibleTree tree = BuildAccessibleTree(*native.Model());
  children.clear();
  const AccessibleNode& self = tree.front();
  if (!self.value.empty()) {
    AccessibleNode label;
    label.role = AccessibleRole::Text;
    label.control = ValueLabel(*native.Model());
    label.bounds = self.bounds;
    Node node = NodeOf(label, native);
    node.text = self.value;
    children.push_back(std::move(node));
  }
  for (std::size_t i = 1; i < tree.size(); ++i) children.push_back(NodeOf(tree[i], native));
  return NodeOf(self, native);
}

using Message = AccessibleMessage;

// An alert titled as the box, its prompt as a label and its OK button.
Node MessageNode(const Message& message, std::vector<Node>& children) {
  const bool active = Fl::focus() != nullptr && Fl::focus()->window() == message.window;
  children.clear();
  Node prompt;
  prompt.role = ATK_ROLE_LABEL;
  prompt.name = prompt.text = message.prompt;
  prompt.states = kEnabled;
  prompt.source.role = AccessibleRole::Text;
  children.push_back(std::move(prompt));
  Node ok;
  ok.role = ATK_ROLE_PUSH_BUTTON;
  ok.name = message.ok->label() != nullptr ? message.ok->label() : "";
  ok.states = kEnabled | kFocusable | (active && Fl::focus() == message.ok ? kFocused : 0U);
  ok.source.role = AccessibleRole::PushButton;
  ok.source.action = AccessibleAction::Press;
  ok.widget = message.ok;
  children.push_back(std::move(ok));
  Node node;
  node.role = ATK_ROLE_ALERT;
  node.name = message.title;
  node.states = kEnabled | kModal | (active ? kActive : 0U);
  return node;
}

// --- the objects -------------------------------------------------------------------------------

struct WindowEntry;

// The program's side of one ATK object, owned by it.
struct Accessible {
  WindowEntry* window = nullptr;  // nullptr for the application, and once the window went
  int index = -1;                 // the node among the window's; -1 for the window itself
  bool application = false;
};

struct Instance {
  AtkObject base;
  Accessible* self;
};

// A shown window, its object and its children's: a model window's, or a message box's.
struct WindowEntry {
  NativeWindow* native = nullptr;
  const Message* message = nullptr;
  AtkObject* object = nullptr;
  Node node;
  std::vector<Node> nodes;
  std::vector<AtkObject*> children;
};

enum TypeIndex : std::uint8_t { kApplicationType, kWindowType, kTextType, kActionType, kTypes };

struct Bridge {
  Backend* backend = nullptr;
  std::array<GType, kTypes> types{};
  GObjectClass* parentClass = nullptr;
  AtkObject* application = nullptr;
  std::vector<std::unique_ptr<WindowEntry>> windows;
  struct Hook {
    guint signal;
    gulong hook;
  };
  std::vector<Hook> hooks;  // the bridge's listeners; index + 1 is the listener's id
  struct Pending {
    NativeWindow* native;
    AccessibleNode node;
    Fl_Widget* widget;  // a message box's button
  };
  std::vector<const Message*> messages;  // the message boxes showing, the latest last
  std::vector<Pending> pending;          // actions asked for, carried out from FLTK's loop
};

Bridge gBridge;

Accessible* Self(gpointer object) {
  return static_cast<Instance*>(object)->self;
}

const Node* NodeOf(const Accessible& self) {
  if (self.window == nullptr) return nullptr;
  if (self.index < 0) return &self.window->node;
  return &self.window->nodes[static_cast<std::size_t>(self.index)];
}

AtkObject* NewObject(TypeIndex type, WindowEntry* window, int index) {
  auto* object = static_cast<AtkObject*>(gAtk->g_object_new(gBridge.types[type], nullptr));
  auto* self = new Accessible;
  self->window = window;
  self->index = index;
  self->application = type == kApplicationType;
  static_cast<Instance*>(static_cast<void*>(object))->self = self;
  return object;
}

TypeIndex TypeOf(const Node& node) {
  return node.source.action == AccessibleAction::None ? kTextType : kActionType;
}

// --- AtkObject ---------------------------------------------------------------------------------

const gchar* GetName(AtkObject* object) {
  const Accessible& self = *Self(object);
  if (self.application) return core::kProgramName.data();  // a view of a literal, ended by NUL
  const Node* node = NodeOf(self);
  return node != nullptr ? node->name.c_str() : "";
}

AtkRole GetRole(AtkObject* object) {
  const Accessible& self = *Self(object);
  if (self.application) return ATK_ROLE_APPLICATION;
  const Node* node = NodeOf(self);
  return node != nullptr ? node->role : ATK_ROLE_INVALID;
}

gint GetChildCount(AtkObject* object) {
  const Accessible& self = *Self(object);
  if (self.application) return static_cast<gint>(gBridge.windows.size());
  if (self.window == nullptr || self.index >= 0) return 0;
  return static_cast<gint>(self.window->children.size());
}

AtkObject* RefChild(AtkObject* object, gint index) {
  const Accessible& self = *Self(object);
  AtkObject* child = nullptr;
  if (self.application) {
    if (index >= 0 && index < static_cast<gint>(gBridge.windows.size())) {
      child = gBridge.windows[static_cast<std::size_t>(index)]->object;
    }
  } else if (self.window != nullptr && self.index < 0 && index >= 0 &&
             index < static_cast<gint>(self.window->children.size())) {
    child = self.window->children[static_cast<std::size_t>(index)];
  }
  if (child != nullptr) (gAtk->g_object_ref)(child);
  return child;
}

gint WindowIndex(const WindowEntry* window) {
  for (std::size_t i = 0; i < gBridge.windows.size(); ++i) {
    if (gBridge.windows[i].get() == window) return static_cast<gint>(i);
  }
  return -1;
}

gint GetIndexInParent(AtkObject* object) {
  const Accessible& self = *Self(object);
  if (self.application || self.window == nullptr) return -1;
  return self.index >= 0 ? self.index : WindowIndex(self.window);
}

AtkObject* GetParent(AtkObject* object) {
  const Accessible& self = *Self(object);
  if (self.application || self.window == nullptr) return nullptr;
  return self.index >= 0 ? self.window->object : gBridge.application;
}

AtkStateSet* RefStateSet(AtkObject* object) {
  const Accessible& self = *Self(object);
  AtkStateSet* set = gAtk->atk_state_set_new();
  auto add = [set](AtkStateType state) { gAtk->atk_state_set_add_state(set, state); };
  if (self.application) return set;
  const Node* node = NodeOf(self);
  if (node == nullptr) {
    add(ATK_STATE_DEFUNCT);
    return set;
  }
  add(ATK_STATE_VISIBLE);
  add(ATK_STATE_SHOWING);
  if ((node->states & kEnabled) != 0) {
    add(ATK_STATE_ENABLED);
    add(ATK_STATE_SENSITIVE);
  }
  if ((node->states & kFocusable) != 0) add(ATK_STATE_FOCUSABLE);
  if ((node->states & kFocused) != 0) add(ATK_STATE_FOCUSED);
  if ((node->states & kPressed) != 0) add(ATK_STATE_PRESSED);
  if ((node->states & kCheckable) != 0) add(ATK_STATE_CHECKABLE);
  if ((node->states & kChecked) != 0) add(ATK_STATE_CHECKED);
  if ((node->states & kActive) != 0) add(ATK_STATE_ACTIVE);
  if ((node->states & kModal) != 0) add(ATK_STATE_MODAL);
  if (node->role == ATK_ROLE_LABEL || node->role == ATK_ROLE_LINK) add(ATK_STATE_READ_ONLY);
  return set;
}

void Finalize(GObject* object) {
  delete Self(object);
  static_cast<Instance*>(static_cast<void*>(object))->self = nullptr;
  gBridge.parentClass->finalize(object);
}

void ObjectClassInit(gpointer klass, gpointer /*data*/) {
  auto* atkClass = static_cast<AtkObjectClass*>(klass);
  atkClass->get_name = &GetName;
  atkClass->get_role = &GetRole;
  atkClass->get_n_children = &GetChildCount;
  atkClass->ref_child = &RefChild;
  atkClass->get_index_in_parent = &GetIndexInParent;
  atkClass->get_parent = &GetParent;
  atkClass->ref_state_set = &RefStateSet;
  auto* objectClass = static_cast<GObjectClass*>(klass);
  gBridge.parentClass = static_cast<GObjectClass*>(gAtk->g_type_class_peek_parent(klass));
  objectClass->finalize = &Finalize;
}

// --- AtkComponent: places on the screen in pixels ----------------------------------------------

struct Extents {
  int x = 0, y = 0, w = 0, h = 0;
};

// Where the scene draws the control (an auto-size label: its text's box).
Fl_Window& TopOf(const WindowEntry& entry) {
  if (entry.message != nullptr) return *entry.message->window;
  return *entry.native;
}

Extents ScreenExtents(const Accessible& self) {
  if (self.window == nullptr) return {};
  Fl_Window& top = TopOf(*self.window);
  const Node* node = self.index < 0 ? nullptr : NodeOf(self);
  if (node != nullptr && node->widget != nullptr) {
    const Fl_Widget& widget = *node->widget;
    return {top.x() + widget.x(), top.y() + widget.y(), widget.w(), widget.h()};
  }
  const int control = node != nullptr ? node->source.control : -1;
  if (control < 0 || self.window->native == nullptr) return {top.x(), top.y(), top.w(), top.h()};
  const Box box = self.window->native->ControlBox(control);
  return {top.x() + box.x, top.y() + box.y, box.w, box.h};
}

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                AtkCoordType coords) {
  const Accessible& self = *Self(component);
  Extents extents = ScreenExtents(self);
  if (coords != ATK_XY_SCREEN && self.window != nullptr && self.index >= 0) {
    // Within the window, which is also the parent of every child.
    extents.x -= TopOf(*self.window).x();
    extents.y -= TopOf(*self.window).y();
  }
  if (x != nullptr) *x = extents.x;
  if (y != nullptr) *y = extents.y;
  if (width != nullptr) *width = extents.w;
  if (height != nullptr) *height = extents.h;
}

gboolean Contains(AtkComponent* component, gint x, gint y, AtkCoordType coords) {
  gint left = 0, top = 0, width = 0, height = 0;
  GetExtents(component, &left, &top, &width, &height, coords);
  return x >= left && y >= top && x < left + width && y < top + height ? TRUE : FALSE;
}

// Of the children whose place holds the point, the one read from the uppermost control.
AtkObject* RefAccessibleAtPoint(AtkComponent* component, gint x, gint y, AtkCoordType coords) {
  const Accessible& self = *Self(component);
  if (self.window == nullptr || self.index >= 0) return nullptr;
  const WindowEntry& window = *self.window;
  AtkObject* hit = nullptr;
  int hitControl = -1;
  for (std::size_t i = 0; i < window.children.size(); ++i) {
    const int control = window.nodes[i].source.control;
    if (Contains(reinterpret_cast<AtkComponent*>(window.children[i]), x, y, coords) != FALSE &&
        (hit == nullptr || control < hitControl)) {
      hit = window.children[i];
      hitControl = control;
    }
  }
  if (hit != nullptr) (gAtk->g_object_ref)(hit);
  return hit;
}

AtkLayer GetLayer(AtkComponent* component) {
  return Self(component)->index < 0 ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

void ComponentInit(gpointer iface, gpointer /*data*/) {
  auto* component = static_cast<AtkComponentIface*>(iface);
  component->get_extents = &GetExtents;
  component->contains = &Contains;
  component->ref_accessible_at_point = &RefAccessibleAtPoint;
  component->get_layer = &GetLayer;
}

// --- AtkAction: exactly what a click does ------------------------------------------------------

bool Live(const NativeWindow* native) {
  const auto& windows = gBridge.backend->Windows();
  return std::find(windows.begin(), windows.end(), native) != windows.end() &&
         native->Model() != nullptr && !native->Model()->Closed();
}

// The toolkit's own controls are clicked through the toolkit, which tells the model as a click
// of the mouse does; a windowless one is clicked in its middle, where the click lands on
// whatever lies on top (a pressed button's on its sunken picture).
void Carry(const Bridge::Pending& pending) {
  if (pending.widget != nullptr) {
    pending.widget->do_callback();
    return;
  }
  NativeWindow& native = *pending.native;
  ui::Window& model = *native.Model();
  if (!native.shown() || !native.TakesInput()) return;
  const AccessibleNode& node = pending.node;
  if (IsWindowless(StateOf(model, node.control).design->kind)) {
    const Box box = native.ControlBox(node.control);
    const int hit = native.HitTest(box.x + box.w / 2, box.y + box.h / 2);
    Guarded([&] { PerformAccessibleAction(model, node, hit); });
    return;
  }
  auto* button = static_cast<Fl_Button*>(native.Widget(node.control));
  if (button == nullptr || !button->visible_r()) return;
  switch (node.action) {
    case AccessibleAction::Toggle:
      button->value(button->value() == 0 ? 1 : 0);
      break;
    case AccessibleAction::Select:
      if (button->value() != 0) return;  // choosing the chosen option changes nothing
      button->setonly();
      break;
    default:
      break;
  }
  button->do_callback();
}

// An action may open a modal window or close its own: it runs from FLTK's loop, after the
// bridge has answered.
void CarryPending(void* /*data*/) {
  std::vector<Bridge::Pending> pending;
  pending.swap(gBridge.pending);
  for (const Bridge::Pending& action : pending) {
    const bool shows =
        std::any_of(gBridge.messages.begin(), gBridge.messages.end(),
                    [&action](const Message* message) { return message->ok == action.widget; });
    if (action.widget != nullptr ? shows : Live(action.native)) Carry(action);
  }
}

bool Acts(const Node* node) {
  return node != nullptr && node->source.action != AccessibleAction::None &&
         (node->source.control >= 0 || node->widget != nullptr);
}

gint GetActionCount(AtkAction* action) {
  return Acts(NodeOf(*Self(action))) ? 1 : 0;
}

gboolean DoAction(AtkAction* action, gint index) {
  const Accessible& self = *Self(action);
  const Node* node = NodeOf(self);
  if (!Acts(node) || index != 0) return FALSE;
  gBridge.pending.push_back({self.window->native, node->source, node->widget});
  Fl::add_timeout(0.0, &CarryPending, nullptr);
  return TRUE;
}

// The names AT-SPI readers know: a link is followed, anything else pressed.
const gchar* GetActionName(AtkAction* action, gint index) {
  const Node* node = NodeOf(*Self(action));
  if (!Acts(node) || index != 0) return nullptr;
  return node->source.action == AccessibleAction::Open ? "jump" : "press";
}

const gchar* GetActionDescription(AtkAction* /*action*/, gint /*index*/) {
  return nullptr;
}

void ActionInit(gpointer iface, gpointer /*data*/) {
  auto* action = static_cast<AtkActionIface*>(iface);
  action->get_n_actions = &GetActionCount;
  action->do_action = &DoAction;
  action->get_name = &GetActionName;
  action->get_localized_name = &GetActionName;
  action->get_description = &GetActionDescription;
}

// --- AtkText: a label's text and a list's shown item, in characters ----------------------------

std::string_view TextOf(AtkText* text) {
  const Node* node = NodeOf(*Self(text));
  return node != nullptr ? std::string_view(node->text) : std::string_view();
}

bool Continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

gint CharacterCount(std::string_view text) {
  return static_cast<gint>(
      std::count_if(text.begin(), text.end(), [](char byte) { return !Continuation(byte); }));
}

// The byte where character `offset` starts; the end for an offset past it or -1.
std::size_t ByteOf(std::string_view text, gint offset) {
  if (offset < 0) return text.size();
  std::size_t byte = 0;
  for (gint i = 0; i < offset && byte < text.size(); ++i) {
    ++byte;
    while (byte < text.size() && Continuation(text[byte])) ++byte;
  }
  return byte;
}

gchar* Copy(std::string_view text) {
  const std::string copy(text);
  return gAtk->g_strdup(copy.c_str());
}

gchar* GetText(AtkText* text, gint start, gint end) {
  const std::string_view all = TextOf(text);
  const std::size_t from = ByteOf(all, std::max(start, 0));
  const std::size_t to = std::max(from, ByteOf(all, end));
  return Copy(all.substr(from, to - from));
}

gint GetCharacterCount(AtkText* text) {
  return CharacterCount(TextOf(text));
}

gunichar GetCharacterAtOffset(AtkText* text, gint offset) {
  const std::string_view all = TextOf(text);
  const std::size_t from = ByteOf(all, offset);
  if (from >= all.size()) return 0;
  auto byte = static_cast<unsigned char>(all[from]);
  int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
  gunichar code = extra == 0 ? byte : byte & (0x3FU >> extra);
  for (std::size_t i = from + 1; extra > 0 && i < all.size(); ++i, --extra) {
    code = (code << 6) | (static_cast<unsigned char>(all[i]) & 0x3FU);
  }
  return code;
}

gint GetCaretOffset(AtkText* /*text*/) {
  return 0;
}

gint GetSelectionCount(AtkText* /*text*/) {
  return 0;
}

// A character, the word around the offset (blanks after it included), or the whole text, which
// is one line.
gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                         gint* end) {
  const std::string_view all = TextOf(text);
  const gint count = CharacterCount(all);
  gint from = 0, to = count;
  if (offset < 0 || offset > count) {
    from = to = 0;
  } else if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
    from = offset;
    to = std::min(offset + 1, count);
  } else if (granularity == ATK_TEXT_GRANULARITY_WORD) {
    auto blank = [&](gint at) { return all[ByteOf(all, at)] == ' '; };
    from = offset;
    while (from > 0 && !blank(from - 1)) --from;
    to = offset;
    while (to < count && !blank(to)) ++to;
    while (to < count && blank(to)) ++to;
  }
  if (start != nullptr) *start = from;
  if (end != nullptr) *end = to;
  return GetText(text, from, to);
}

void TextInit(gpointer iface, gpointer /*data*/) {
  auto* text = static_cast<AtkTextIface*>(iface);
  text->get_text = &GetText;
  text->get_character_count = &GetCharacterCount;
  text->get_character_at_offset = &GetCharacterAtOffset;
  text->get_caret_offset = &GetCaretOffset;
  text->get_n_selections = &GetSelectionCount;
  text->get_string_at_offset = &GetStringAtOffset;
}

// --- AtkUtil: the root and the bridge's listeners ----------------------------------------------

AtkObject* GetRoot() {
  return gBridge.application;
}

const gchar* GetToolkitName() {
  return "FLTK";
}

const gchar* GetToolkitVersion() {
  return "1.3";
}

// "Toolkit:Type:signal[:detail]" or "window:signal": an emission hook on that signal of that
// type (the window signals are those of AtkWindow). 0 for a signal no type of the program has.
guint AddGlobalEventListener(GSignalEmissionHook listener, const gchar* eventType) {
  std::vector<std::string> parts;
  std::string_view rest(eventType);
  for (std::size_t colon; (colon = rest.find(':')) != std::string_view::npos;) {
    parts.emplace_back(rest.substr(0, colon));
    rest.remove_prefix(colon + 1);
  }
  parts.emplace_back(rest);
  GType type = 0;
  std::string signal, detail;
  if (parts.size() == 2 && parts[0] == "window") {
    type = gAtk->atk_window_get_type();
    signal = parts[1];
  } else if (parts.size() >= 3) {
    type = gAtk->g_type_from_name(parts[1].c_str());
    signal = parts[2];
    if (parts.size() >= 4) detail = parts[3];
  }
  if (type == 0) return 0;
  const guint id = gAtk->g_signal_lookup(signal.c_str(), type);
  if (id == 0) return 0;
  const GQuark quark = detail.empty() ? 0 : gAtk->g_quark_from_string(detail.c_str());
  const gulong hook = gAtk->g_signal_add_emission_hook(id, quark, listener, nullptr, nullptr);
  gBridge.hooks.push_back({id, hook});
  return static_cast<guint>(gBridge.hooks.size());
}

void RemoveGlobalEventListener(guint listener) {
  if (listener == 0 || listener > gBridge.hooks.size()) return;
  Bridge::Hook& hook = gBridge.hooks[listener - 1];
  if (hook.hook != 0) gAtk->g_signal_remove_emission_hook(hook.signal, hook.hook);
  hook.hook = 0;
}

// --- keeping the objects in step with the model ------------------------------------------------

void Emit(gpointer object, const char* signal) {
  gAtk->g_signal_emit_by_name(object, signal);
}

void StateChanged(AtkObject* object, AtkStateType state, bool value) {
  gAtk->atk_object_notify_state_change(object, state, value ? TRUE : FALSE);
}

// The events of what changed in one object.
void Compare(AtkObject* object, const Node& before, const Node& now) {
  if (before.name != now.name)
    gAtk->g_object_notify(reinterpret_cast<GObject*>(object), "accessible-name");
  if (before.text != now.text) {
    const std::string old = before.text;  // the signal's own copy while it runs
    gAtk->g_signal_emit_by_name(object, "text-remove", 0, CharacterCount(old), old.c_str());
    gAtk->g_signal_emit_by_name(object, "text-insert", 0, CharacterCount(now.text),
                                now.text.c_str());
  }
  const unsigned changed = before.states ^ now.states;
  if (changed == 0) return;
  static constexpr std::pair<unsigned, AtkStateType> kStates[] = {
      {kEnabled, ATK_STATE_ENABLED}, {kEnabled, ATK_STATE_SENSITIVE}, {kPressed, ATK_STATE_PRESSED},
      {kChecked, ATK_STATE_CHECKED}, {kFocused, ATK_STATE_FOCUSED},   {kActive, ATK_STATE_ACTIVE},
  };
  // A focus that leaves is told before the one that comes, which the window's next object does.
  for (const auto& [bit, state] : kStates) {
    if ((changed & bit) != 0) StateChanged(object, state, (now.states & bit) != 0);
  }
  if ((changed & kActive) != 0)
    Emit(object, (now.states & kActive) != 0 ? "activate" : "deactivate");
}

bool SameShape(const std::vector<Node>& a, const std::vector<Node>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Node& x, const Node& y) {
    return x.role == y.role && x.source.control == y.source.control && TypeOf(x) == TypeOf(y);
  });
}

void MakeChildren(WindowEntry& entry) {
  for (std::size_t i = 0; i < entry.nodes.size(); ++i) {
    entry.children.push_back(NewObject(TypeOf(entry.nodes[i]), &entry, static_cast<int>(i)));
  }
}

// The objects of children that went answer nothing any more; the bridge lets go of them.
void DropChildren(WindowEntry& entry) {
  std::vector<AtkObject*> children;
  children.swap(entry.children);
  for (std::size_t i = children.size(); i-- > 0;) {
    Self(children[i])->window = nullptr;
    StateChanged(children[i], ATK_STATE_DEFUNCT, true);
    gAtk->g_signal_emit_by_name(entry.object, "children-changed::remove", static_cast<gint>(i),
                                children[i]);
  }
  for (AtkObject* child : children) gAtk->g_object_unref(child);
}

void Update(WindowEntry& entry) {
  std::vector<Node> nodes;
  Node node = entry.message != nullptr ? MessageNode(*entry.message, nodes)
                                       : WindowNode(*entry.native, nodes);
  const Node old = std::exchange(entry.node, std::move(node));
  // A window that becomes active is told before the control with the focus in it; one that
  // stops being active after the control that lost it.
  const bool activated = (entry.node.states & ~old.states & kActive) != 0;
  if (activated) Compare(entry.object, old, entry.node);
  if (!SameShape(entry.nodes, nodes)) {
    DropChildren(entry);
    entry.nodes = std::move(nodes);
    MakeChildren(entry);
    for (std::size_t i = 0; i < entry.children.size(); ++i) {
      gAtk->g_signal_emit_by_name(entry.object, "children-changed::add", static_cast<gint>(i),
                                  entry.children[i]);
    }
  } else {
    std::vector<Node> before = std::exchange(entry.nodes, std::move(nodes));
    // The focus that leaves a control is told before the one that comes, so a reader hears
    // where it went.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t i = 0; i < entry.nodes.size(); ++i) {
        const bool gains = (entry.nodes[i].states & ~before[i].states & kFocused) != 0;
        if ((pass == 1) == gains) Compare(entry.children[i], before[i], entry.nodes[i]);
      }
    }
  }
  if (!activated) Compare(entry.object, old, entry.node);
}

void Close(std::size_t index) {
  std::unique_ptr<WindowEntry> entry = std::move(gBridge.windows[index]);
  gBridge.windows.erase(gBridge.windows.begin() + static_cast<std::ptrdiff_t>(index));
  DropChildren(*entry);
  Accessible& self = *Self(entry->object);
  if ((entry->node.states & kActive) != 0) Emit(entry->object, "deactivate");
  Emit(entry->object, "destroy");
  self.window = nullptr;
  StateChanged(entry->object, ATK_STATE_DEFUNCT, true);
  gAtk->g_signal_emit_by_name(gBridge.application, "children-changed::remove",
                              static_cast<gint>(index), entry->object);
  gAtk->g_object_unref(entry->object);
}

void Open(NativeWindow* native, const Message* message) {
  auto entry = std::make_unique<WindowEntry>();
  entry->native = native;
  entry->message = message;
  entry->node =
      message != nullptr ? MessageNode(*message, entry->nodes) : WindowNode(*native, entry->nodes);
  entry->object = NewObject(kWindowType, entry.get(), -1);
  MakeChildren(*entry);
  WindowEntry& opened = *entry;
  gBridge.windows.push_back(std::move(entry));
  gAtk->g_signal_emit_by_name(gBridge.application, "children-changed::add",
                              static_cast<gint>(gBridge.windows.size() - 1), opened.object);
  Emit(opened.object, "create");
  if ((opened.node.states & kActive) == 0) return;
  StateChanged(opened.object, ATK_STATE_ACTIVE, true);
  Emit(opened.object, "activate");
  for (std::size_t i = 0; i < opened.nodes.size(); ++i) {
    if ((opened.nodes[i].states & kFocused) != 0) {
      StateChanged(opened.children[i], ATK_STATE_FOCUSED, true);
    }
  }
}

bool Listed(NativeWindow* native) {
  return native->Model() != nullptr && !native->Model()->Closed() && native->shown() &&
         native->visible();
}

// Brings the objects in step with the model: windows that went or came, then each window's.
void Refresh() {
  const std::vector<NativeWindow*>& natives = gBridge.backend->Windows();
  const std::vector<const Message*>& messages = gBridge.messages;
  for (std::size_t i = gBridge.windows.size(); i-- > 0;) {
    const WindowEntry& entry = *gBridge.windows[i];
    const bool live =
        entry.message != nullptr
            ? std::find(messages.begin(), messages.end(), entry.message) != messages.end() &&
                  entry.message->window->shown()
            : std::find(natives.begin(), natives.end(), entry.native) != natives.end() &&
                  Listed(entry.native);
    if (!live) Close(i);
  }
  auto known = [](const NativeWindow* native, const Message* message) {
    return std::any_of(gBridge.windows.begin(), gBridge.windows.end(), [&](const auto& entry) {
      return entry->native == native && entry->message == message;
    });
  };
  for (NativeWindow* native : natives) {
    if (Listed(native) && !known(native, nullptr)) Open(native, nullptr);
  }
  for (const Message* message : messages) {
    if (message->window->shown() && !known(nullptr, message)) Open(nullptr, message);
  }
  for (const auto& entry : gBridge.windows) Update(*entry);
}

void RefreshGuarded() {
  Guarded([] { Refresh(); });
}

// --- the types ---------------------------------------------------------------------------------

bool RegisterTypes() {
  const atk::Library& g = *gAtk;
  static const GInterfaceInfo kComponent{&ComponentInit, nullptr, nullptr};
  static const GInterfaceInfo kAction{&ActionInit, nullptr, nullptr};
  static const GInterfaceInfo kText{&TextInit, nullptr, nullptr};
  static const GInterfaceInfo kWindow{nullptr, nullptr, nullptr};
  static constexpr const char* kNames[kTypes] = {"MorvaneApplication", "MorvaneWindow",
                                                 "MorvaneText", "MorvaneActionable"};
  GTypeInfo info{};
  info.class_size = sizeof(AtkObjectClass);
  info.class_init = &ObjectClassInit;
  info.instance_size = sizeof(Instance);
  for (int type = 0; type < kTypes; ++type) {
    gBridge.types[type] =
        g.g_type_register_static(g.atk_object_get_type(), kNames[type], &info, GTypeFlags{});
    if (gBridge.types[type] == 0) return false;
    if (type != kApplicationType) {
      g.g_type_add_interface_static(gBridge.types[type], g.atk_component_get_type(), &kComponent);
    }
  }
  g.g_type_add_interface_static(gBridge.types[kWindowType], g.atk_window_get_type(), &kWindow);
  g.g_type_add_interface_static(gBridge.types[kTextType], g.atk_text_get_type(), &kText);
  g.g_type_add_interface_static(gBridge.types[kActionType], g.atk_action_get_type(), &kAction);
  // Known by name to the listeners the bridge asks for.
  g.atk_text_get_type();
  auto* util = static_cast<AtkUtilClass*>(g.g_type_class_ref(g.atk_util_get_type()));
  util->get_root = &GetRoot;
  util->get_toolkit_name = &GetToolkitName;
  util->get_toolkit_version = &GetToolkitVersion;
  util->add_global_event_listener = &AddGlobalEventListener;
  util->remove_global_event_listener = &RemoveGlobalEventListener;
  return true;
}

}  // namespace

void JoinAccessibilityBus(Backend& backend) {
  gAtk = atk::Load();
  if (gAtk == nullptr || !RegisterTypes()) return;
  gBridge.backend = &backend;
  gBridge.application = NewObject(kApplicationType, nullptr, -1);
  if (gAtk->atk_bridge_adaptor_init(nullptr, nullptr) != 0) return;
  atk::ServeMainContext(*gAtk, &RefreshGuarded);
}

AccessibleMessage::AccessibleMessage(Fl_Window& window, Fl_Widget& ok, std::string_view title,
                                     std::string_view prompt)
    : window(&window), ok(&ok), title(title), prompt(prompt) {
  if (gBridge.application != nullptr) gBridge.messages.push_back(this);
}

// The box goes from the bridge at once: its objects turn defunct before its window is freed.
AccessibleMessage::~AccessibleMessage() {
  auto& messages = gBridge.messages;
  const auto found = std::find(messages.begin(), messages.end(), this);
  if (found == messages.end()) return;
  messages.erase(found);
  RefreshGuarded();
}

}  // namespace ui::fltk
