// The ATK objects of the program: the application, one window object for each shown window and
// one object for each thing a screen reader reads in it, made through GObject's type system from
// the libraries loaded at run time. An object keeps only which window and which part it is: every
// question is answered from the model's tree as it stands, and every event is the translation of
// one change that the model's stream tells.
#include "ui/linux/atk_bridge.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.h"

namespace ui::linux::atk {
namespace {

const Library* gAtk = nullptr;

// --- the objects -------------------------------------------------------------------------------

struct WindowEntry;

// The program's side of one ATK object, owned by it.
struct Accessible {
  WindowEntry* window = nullptr;  // nullptr for the application, and once the window went
  int index = -1;                 // the child among the window's; -1 for the window itself
  bool application = false;
  bool item = false;           // the item a list shows, the list's one child
  AtkObject* shown = nullptr;  // a list: its item's object, made when first asked for
  std::string answer;          // the name last asked for, which ATK holds until it asks again
};

struct Instance {
  AtkObject base;
  Accessible* self;
};

// A shown window and the objects of its parts: a model window's, or a message box's.
struct WindowEntry {
  const ui::Window* model = nullptr;
  Alert* alert = nullptr;
  AtkObject* object = nullptr;
  std::vector<AtkObject*> children;
  // The text the reader was last told of the window's value label: what a text change removes.
  std::string told;
};

enum TypeIndex : std::uint8_t {
  kApplicationType,
  kWindowType,
  kTextType,
  kActionType,
  kListType,
  kItemType,
  kTypes
};

struct Bridge {
  Host* host = nullptr;
  std::array<GType, kTypes> types{};
  GObjectClass* parentClass = nullptr;
  AtkObject* application = nullptr;
  std::vector<std::unique_ptr<WindowEntry>> windows;
  struct Hook {
    guint signal;
    gulong hook;
  };
  std::vector<Hook> hooks;  // the bridge's listeners; index + 1 is the listener's id
  int listening = 0;        // hooks in place: a reader asked for events
  struct Pending {
    const ui::Window* model;
    AccessibleNode node;
    Alert* alert;  // a message box's OK button
  };
  std::vector<Pending> pending;  // actions asked for, carried out from the toolkit's loop
};

Bridge gBridge;

Accessible* Self(gpointer object) {
  return static_cast<Instance*>(object)->self;
}

AtkObject* NewObject(TypeIndex type, WindowEntry* window, int index) {
  auto* object = static_cast<AtkObject*>(gAtk->g_object_new(gBridge.types[type], nullptr));
  auto* self = new Accessible;
  self->window = window;
  self->index = index;
  self->application = type == kApplicationType;
  self->item = type == kItemType;
  static_cast<Instance*>(static_cast<void*>(object))->self = self;
  return object;
}

// --- what a screen reader reads of a part, as it stands ----------------------------------------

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
  kSelected = 1U << 8,
};

// One object as ATK shows it, read afresh for each question.
struct Part {
  AtkRole role = ATK_ROLE_INVALID;
  std::string name;
  std::string text;  // a label's text, the item a list shows
  unsigned states = 0;
  AccessibleNode source;  // the tree's node; for the window's value label its control alone
  bool ok = false;        // a message box's OK button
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

Part PartOf(const AccessibleNode& source, const ui::Window& window) {
  const Host& host = *gBridge.host;
  const bool active = host.Active(window);
  Part part;
  part.role = RoleOf(source, window);
  part.name = source.name;
  part.source = source;
  if (host.TakesInput(window)) part.states |= kEnabled;
  if (source.focusable) part.states |= kFocusable;
  if (source.focused && active) part.states |= kFocused;
  if (source.pressed) part.states |= kPressed;
  if (source.role == AccessibleRole::CheckBox || source.role == AccessibleRole::RadioButton) {
    part.states |= kCheckable;
    if (source.checked) part.states |= kChecked;
  }
  switch (source.role) {
    case AccessibleRole::Window:
      // A window named by nothing of its own (the sticker) is the program's.
      if (part.name.empty()) part.name = core::kProgramName;
      if (active) part.states |= kActive;
      if (window.Modal()) part.states |= kModal;
      break;
    case AccessibleRole::Text:
      part.text = source.name;
      break;
    case AccessibleRole::ComboBox:
      part.text = source.value;
      break;
    default:
      break;
  }
  return part;
}

// A window whose value is the text of its one label shows that label first, with the value as
// its text; the tree's parts follow. Child `index` is node Node(index).
bool HasValueLabel(const WindowEntry& entry) {
  return entry.model != nullptr && ValueLabel(*entry.model) >= 0;
}

int NodeOfChild(const WindowEntry& entry, int index) {
  return HasValueLabel(entry) ? index : index + 1;
}

int ChildOfNode(const WindowEntry& entry, int node) {
  return HasValueLabel(entry) ? node : node - 1;
}

int ChildCount(const WindowEntry& entry) {
  if (entry.alert != nullptr) return 2;
  return static_cast<int>(BuildAccessibleTree(*entry.model).size()) - 1 +
         (HasValueLabel(entry) ? 1 : 0);
}

// The alert titled as the box, its prompt as a label and its OK button.
bool AlertPart(const Alert& alert, int index, Part& part) {
  const bool active = alert.Active();
  switch (index) {
    case -1:
      part.role = ATK_ROLE_ALERT;
      part.name = alert.title;
      part.states = kEnabled | kModal | (active ? kActive : 0U);
      return true;
    case 0:
      part.role = ATK_ROLE_LABEL;
      part.name = part.text = alert.prompt;
      part.states = kEnabled;
      part.source.role = AccessibleRole::Text;
      return true;
    case 1:
      part.role = ATK_ROLE_PUSH_BUTTON;
      part.name = alert.ok;
      part.states = kEnabled | kFocusable | (active && alert.OkFocused() ? kFocused : 0U);
      part.source.role = AccessibleRole::PushButton;
      part.source.action = AccessibleAction::Press;
      part.ok = true;
      return true;
    default:
      return false;
  }
}

// What `self` reads now; false for an object whose window or part went.
bool Read(const Accessible& self, Part& part) {
  if (self.window == nullptr) return false;
  const WindowEntry& entry = *self.window;
  if (entry.alert != nullptr) return AlertPart(*entry.alert, self.index, part);
  const ui::Window& window = *entry.model;
  const AccessibleTree tree = BuildAccessibleTree(window);
  if (self.index < 0) {
    part = PartOf(tree.front(), window);
    return true;
  }
  if (HasValueLabel(entry) && self.index == 0) {
    AccessibleNode label;
    label.role = AccessibleRole::Text;
    label.control = ValueLabel(window);
    part = PartOf(label, window);
    part.text = tree.front().value;
    return true;
  }
  const int node = NodeOfChild(entry, self.index);
  if (node <= 0 || node >= static_cast<int>(tree.size())) return false;
  part = PartOf(tree[static_cast<std::size_t>(node)], window);
  if (self.item) {
    // The list's shown item: a selected item named by its text.
    part.role = ATK_ROLE_LIST_ITEM;
    part.name = part.text = part.source.value;
    part.states = (part.states & kEnabled) | kSelected;
    part.source.action = AccessibleAction::None;
  }
  return true;
}

TypeIndex TypeOf(const Part& part) {
  if (part.role == ATK_ROLE_COMBO_BOX) return kListType;
  return part.source.action == AccessibleAction::None ? kTextType : kActionType;
}

// The object of child `index`, made when first asked for.
AtkObject* Child(WindowEntry& entry, int index) {
  if (index < 0 || index >= ChildCount(entry)) return nullptr;
  while (static_cast<int>(entry.children.size()) <= index) {
    const int next = static_cast<int>(entry.children.size());
    Accessible probe;
    probe.window = &entry;
    probe.index = next;
    Part part;
    const TypeIndex type = Read(probe, part) ? TypeOf(part) : kTextType;
    entry.children.push_back(NewObject(type, &entry, next));
  }
  return entry.children[static_cast<std::size_t>(index)];
}

// --- AtkObject ---------------------------------------------------------------------------------

const gchar* GetName(AtkObject* object) {
  Accessible& self = *Self(object);
  if (self.application) return core::kProgramName.data();  // a view of a literal, ended by NUL
  Part part;
  self.answer = Read(self, part) ? part.name : std::string();
  return self.answer.c_str();
}

AtkRole GetRole(AtkObject* object) {
  const Accessible& self = *Self(object);
  if (self.application) return ATK_ROLE_APPLICATION;
  Part part;
  return Read(self, part) ? part.role : ATK_ROLE_INVALID;
}

gint GetChildCount(AtkObject* object) {
  const Accessible& self = *Self(object);
  if (self.application) return static_cast<gint>(gBridge.windows.size());
  if (self.window == nullptr) return 0;
  if (self.index >= 0) {
    Part part;
    return self.item || !Read(self, part) || part.role != ATK_ROLE_COMBO_BOX ? 0 : 1;
  }
  return ChildCount(*self.window);
}

AtkObject* ShownItem(Accessible& list) {
  if (list.shown == nullptr) {
    list.shown = NewObject(kItemType, list.window, list.index);
  }
  return list.shown;
}

AtkObject* RefChild(AtkObject* object, gint index) {
  Accessible& self = *Self(object);
  AtkObject* child = nullptr;
  if (self.application) {
    if (index >= 0 && index < static_cast<gint>(gBridge.windows.size())) {
      child = gBridge.windows[static_cast<std::size_t>(index)]->object;
    }
  } else if (self.window != nullptr && self.index < 0) {
    child = Child(*self.window, index);
  } else if (self.window != nullptr && index == 0 && GetChildCount(object) == 1) {
    child = ShownItem(self);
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
  if (self.item) return 0;
  return self.index >= 0 ? self.index : WindowIndex(self.window);
}

AtkObject* GetParent(AtkObject* object) {
  const Accessible& self = *Self(object);
  if (self.application || self.window == nullptr) return nullptr;
  if (self.item) return Child(*self.window, self.index);
  return self.index >= 0 ? self.window->object : gBridge.application;
}

AtkStateSet* RefStateSet(AtkObject* object) {
  const Accessible& self = *Self(object);
  AtkStateSet* set = gAtk->atk_state_set_new();
  auto add = [set](AtkStateType state) { gAtk->atk_state_set_add_state(set, state); };
  if (self.application) return set;
  Part part;
  if (!Read(self, part)) {
    add(ATK_STATE_DEFUNCT);
    return set;
  }
  add(ATK_STATE_VISIBLE);
  add(ATK_STATE_SHOWING);
  static constexpr std::pair<unsigned, AtkStateType> kStates[] = {
      {kEnabled, ATK_STATE_ENABLED},     {kEnabled, ATK_STATE_SENSITIVE},
      {kFocusable, ATK_STATE_FOCUSABLE}, {kFocused, ATK_STATE_FOCUSED},
      {kPressed, ATK_STATE_PRESSED},     {kCheckable, ATK_STATE_CHECKABLE},
      {kChecked, ATK_STATE_CHECKED},     {kActive, ATK_STATE_ACTIVE},
      {kModal, ATK_STATE_MODAL},         {kSelected, ATK_STATE_SELECTED},
      {kSelected, ATK_STATE_SELECTABLE},
  };
  for (const auto& [bit, state] : kStates) {
    if ((part.states & bit) != 0) add(state);
  }
  if (part.role == ATK_ROLE_LABEL || part.role == ATK_ROLE_LINK) add(ATK_STATE_READ_ONLY);
  return set;
}

void Finalize(GObject* object) {
  Accessible* self = Self(object);
  if (self->shown != nullptr) {
    Self(self->shown)->window = nullptr;
    gAtk->g_object_unref(self->shown);
  }
  delete self;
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

ScreenBox WindowBoxOf(const WindowEntry& entry) {
  return entry.alert != nullptr ? entry.alert->WindowBox() : gBridge.host->WindowBox(*entry.model);
}

// Where the toolkit draws the part (an auto-size label: its text's box).
ScreenBox ScreenExtents(const Accessible& self) {
  if (self.window == nullptr) return {};
  const ScreenBox top = WindowBoxOf(*self.window);
  if (self.index < 0) return top;
  Part part;
  if (!Read(self, part)) return {};
  ScreenBox box;
  if (part.ok) {
    box = self.window->alert->OkBox();
  } else if (part.source.control >= 0 && self.window->model != nullptr) {
    box = gBridge.host->ControlBox(*self.window->model, part.source.control);
  } else {
    return top;
  }
  return {top.x + box.x, top.y + box.y, box.w, box.h};
}

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                AtkCoordType coords) {
  const Accessible& self = *Self(component);
  ScreenBox extents = ScreenExtents(self);
  if (coords != ATK_XY_SCREEN && self.window != nullptr && self.index >= 0) {
    // Within the window, which is also the parent of every child.
    const ScreenBox top = WindowBoxOf(*self.window);
    extents.x -= top.x;
    extents.y -= top.y;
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
  WindowEntry& window = *self.window;
  AtkObject* hit = nullptr;
  int hitControl = -1;
  const int count = ChildCount(window);
  for (int i = 0; i < count; ++i) {
    AtkObject* child = Child(window, i);
    Part part;
    if (child == nullptr || !Read(*Self(child), part)) continue;
    const int control = part.source.control;
    if (Contains(reinterpret_cast<AtkComponent*>(child), x, y, coords) != FALSE &&
        (hit == nullptr || control < hitControl)) {
      hit = child;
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

bool Live(const ui::Window* model) {
  const std::vector<ui::Window*> live = LiveWindows();
  return std::find(live.begin(), live.end(), model) != live.end();
}

bool Showing(const Alert* alert) {
  return std::any_of(gBridge.windows.begin(), gBridge.windows.end(),
                     [alert](const auto& entry) { return entry->alert == alert; });
}

// An action may open a modal window or close its own: it runs from the toolkit's loop, after the
// bridge has answered.
void CarryPending() {
  std::vector<Bridge::Pending> pending;
  pending.swap(gBridge.pending);
  for (const Bridge::Pending& action : pending) {
    if (action.alert != nullptr) {
      if (Showing(action.alert)) action.alert->PressOk();
      continue;
    }
    if (!Live(action.model)) continue;
    auto* model = const_cast<ui::Window*>(action.model);
    if (gBridge.host->TakesInput(*model)) gBridge.host->Perform(*model, action.node);
  }
}

bool Acts(const Part& part) {
  return part.source.action != AccessibleAction::None && (part.source.control >= 0 || part.ok);
}

gint GetActionCount(AtkAction* action) {
  Part part;
  return Read(*Self(action), part) && Acts(part) ? 1 : 0;
}

gboolean DoAction(AtkAction* action, gint index) {
  const Accessible& self = *Self(action);
  Part part;
  if (!Read(self, part) || !Acts(part) || index != 0) return FALSE;
  gBridge.pending.push_back(
      {self.window->model, part.source, part.ok ? self.window->alert : nullptr});
  gBridge.host->Later(&CarryPending);
  return TRUE;
}

// The names AT-SPI readers know: a link is followed, anything else pressed.
const gchar* GetActionName(AtkAction* action, gint index) {
  Part part;
  if (!Read(*Self(action), part) || !Acts(part) || index != 0) return nullptr;
  return part.source.action == AccessibleAction::Open ? "jump" : "press";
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

// --- AtkSelection: a list's shown item ---------------------------------------------------------

bool ShowsItem(AtkSelection* selection) {
  Part part;
  return Read(*Self(selection), part) && !part.text.empty();
}

AtkObject* RefSelection(AtkSelection* selection, gint index) {
  if (index != 0 || !ShowsItem(selection)) return nullptr;
  AtkObject* item = ShownItem(*Self(selection));
  (gAtk->g_object_ref)(item);
  return item;
}

gint GetSelectionCount(AtkSelection* selection) {
  return ShowsItem(selection) ? 1 : 0;
}

gboolean IsChildSelected(AtkSelection* selection, gint index) {
  return index == 0 && ShowsItem(selection) ? TRUE : FALSE;
}

void SelectionInit(gpointer iface, gpointer /*data*/) {
  auto* selection = static_cast<AtkSelectionIface*>(iface);
  selection->ref_selection = &RefSelection;
  selection->get_selection_count = &GetSelectionCount;
  selection->is_child_selected = &IsChildSelected;
}

// --- AtkText: a label's text and a list's shown item, in characters ----------------------------

std::string TextOf(AtkText* text) {
  Part part;
  return Read(*Self(text), part) ? part.text : std::string();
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

gchar* TextBetween(std::string_view all, gint start, gint end) {
  const std::size_t from = ByteOf(all, std::max(start, 0));
  const std::size_t to = std::max(from, ByteOf(all, end));
  return Copy(all.substr(from, to - from));
}

gchar* GetText(AtkText* text, gint start, gint end) {
  return TextBetween(TextOf(text), start, end);
}

gint GetCharacterCount(AtkText* text) {
  return CharacterCount(TextOf(text));
}

gunichar GetCharacterAtOffset(AtkText* text, gint offset) {
  const std::string all = TextOf(text);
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

gint GetTextSelectionCount(AtkText* /*text*/) {
  return 0;
}

// A character, the word around the offset (blanks after it included), or the whole text, which
// is one line.
gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                         gint* end) {
  const std::string all = TextOf(text);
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
  return TextBetween(all, from, to);
}

void TextInit(gpointer iface, gpointer /*data*/) {
  auto* text = static_cast<AtkTextIface*>(iface);
  text->get_text = &GetText;
  text->get_character_count = &GetCharacterCount;
  text->get_character_at_offset = &GetCharacterAtOffset;
  text->get_caret_offset = &GetCaretOffset;
  text->get_n_selections = &GetTextSelectionCount;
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
// The ATK bridge asks for its listeners once a reader has asked it for events.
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
  ++gBridge.listening;
  return static_cast<guint>(gBridge.hooks.size());
}

void RemoveGlobalEventListener(guint listener) {
  if (listener == 0 || listener > gBridge.hooks.size()) return;
  Bridge::Hook& hook = gBridge.hooks[listener - 1];
  if (hook.hook == 0) return;
  gAtk->g_signal_remove_emission_hook(hook.signal, hook.hook);
  hook.hook = 0;
  --gBridge.listening;
}

// --- the stream's translation into ATK's events ------------------------------------------------

void Emit(gpointer object, const char* signal) {
  gAtk->g_signal_emit_by_name(object, signal);
}

void StateChanged(AtkObject* object, AtkStateType state, bool value) {
  gAtk->atk_object_notify_state_change(object, state, value ? TRUE : FALSE);
}

WindowEntry* EntryOf(const ui::Window& window) {
  for (const auto& entry : gBridge.windows) {
    if (entry->model == &window) return entry.get();
  }
  return nullptr;
}

// The object of node `node` (0: the window), made when first asked for; nullptr for none.
AtkObject* ObjectOf(WindowEntry& entry, int node) {
  if (node == 0) return entry.object;
  if (node < 0) return nullptr;
  return Child(entry, ChildOfNode(entry, node));
}

// An object whose window or part went answers nothing any more, nor does a list's item, which a
// reader may hold longer than the list.
void Orphan(AtkObject* object) {
  Accessible& self = *Self(object);
  self.window = nullptr;
  if (self.shown != nullptr) Self(self.shown)->window = nullptr;
}

// The objects of children that went answer nothing any more; the bridge lets go of them.
void DropChildren(WindowEntry& entry) {
  std::vector<AtkObject*> children;
  children.swap(entry.children);
  for (std::size_t i = children.size(); i-- > 0;) {
    Orphan(children[i]);
    StateChanged(children[i], ATK_STATE_DEFUNCT, true);
    gAtk->g_signal_emit_by_name(entry.object, "children-changed::remove", static_cast<gint>(i),
                                children[i]);
  }
  for (AtkObject* child : children) gAtk->g_object_unref(child);
}

void AddChildren(WindowEntry& entry) {
  const int count = ChildCount(entry);
  for (int i = 0; i < count; ++i) {
    gAtk->g_signal_emit_by_name(entry.object, "children-changed::add", static_cast<gint>(i),
                                Child(entry, i));
  }
}

// The focused part of an active window, told when the window is activated or deactivated.
int FocusedChild(WindowEntry& entry) {
  const int count = ChildCount(entry);
  for (int i = 0; i < count; ++i) {
    Part part;
    Accessible probe;
    probe.window = &entry;
    probe.index = i;
    if (Read(probe, part) && part.source.focused) return i;
  }
  return -1;
}

void Open(const ui::Window* model, Alert* alert) {
  auto entry = std::make_unique<WindowEntry>();
  entry->model = model;
  entry->alert = alert;
  entry->object = NewObject(kWindowType, entry.get(), -1);
  if (model != nullptr) entry->told = BuildAccessibleTree(*model).front().value;
  WindowEntry& opened = *entry;
  gBridge.windows.push_back(std::move(entry));
  gAtk->g_signal_emit_by_name(gBridge.application, "children-changed::add",
                              static_cast<gint>(gBridge.windows.size() - 1), opened.object);
  Emit(opened.object, "create");
}

void Close(WindowEntry& window) {
  const gint index = WindowIndex(&window);
  std::unique_ptr<WindowEntry> entry = std::move(gBridge.windows[static_cast<std::size_t>(index)]);
  gBridge.windows.erase(gBridge.windows.begin() + index);
  DropChildren(*entry);
  Emit(entry->object, "destroy");
  Self(entry->object)->window = nullptr;
  StateChanged(entry->object, ATK_STATE_DEFUNCT, true);
  gAtk->g_signal_emit_by_name(gBridge.application, "children-changed::remove", index,
                              entry->object);
  gAtk->g_object_unref(entry->object);
}

// A window that becomes active is told before the control with the focus in it; one that stops
// being active after the control that lost it.
void Activation(WindowEntry& entry, bool active) {
  const int focused = FocusedChild(entry);
  if (!active && focused >= 0) StateChanged(Child(entry, focused), ATK_STATE_FOCUSED, false);
  StateChanged(entry.object, ATK_STATE_ACTIVE, active);
  Emit(entry.object, active ? "activate" : "deactivate");
  if (active && focused >= 0) StateChanged(Child(entry, focused), ATK_STATE_FOCUSED, true);
}

// The window's value label took a new text: the text the reader was told goes, the new comes.
void ValueChanged(WindowEntry& entry) {
  AtkObject* label = Child(entry, 0);
  if (label == nullptr) return;
  Part part;
  if (!Read(*Self(label), part)) return;
  const std::string old = std::exchange(entry.told, part.text);
  gAtk->g_signal_emit_by_name(label, "text-remove", 0, CharacterCount(old), old.c_str());
  gAtk->g_signal_emit_by_name(label, "text-insert", 0, CharacterCount(entry.told),
                              entry.told.c_str());
}

// A modal window came or went: the program's other windows stop or start taking input.
void OthersTakeInput(const ui::Window& modal, bool take) {
  for (const auto& entry : gBridge.windows) {
    if (entry->model == nullptr || entry->model == &modal) continue;
    for (AtkObject* object : entry->children) {
      StateChanged(object, ATK_STATE_ENABLED, take);
      StateChanged(object, ATK_STATE_SENSITIVE, take);
    }
  }
}

class StreamListener final : public AccessibleListener {
 public:
  bool Listening() const override { return gBridge.listening > 0; }
  void Heard(const ui::Window& window, const AccessibleChange& change) override {
    using What = AccessibleChange::What;
    if (change.what == What::Shown) {
      if (EntryOf(window) == nullptr) Open(&window, nullptr);
      if (window.Modal()) OthersTakeInput(window, false);
      return;
    }
    WindowEntry* entry = EntryOf(window);
    if (entry == nullptr) return;
    switch (change.what) {
      case What::Closed:
        Close(*entry);
        if (window.Modal()) OthersTakeInput(window, true);
        return;
      case What::Activated:
      case What::Deactivated:
        Activation(*entry, change.what == What::Activated);
        return;
      case What::Name:
        if (AtkObject* object = ObjectOf(*entry, change.node)) {
          gAtk->g_object_notify(reinterpret_cast<GObject*>(object), "accessible-name");
        }
        return;
      case What::Value:
        if (change.node == 0) {
          ValueChanged(*entry);
        } else if (AtkObject* list = ObjectOf(*entry, change.node)) {
          // A list shows another item: the item it selects changed, as a reader of combo boxes
          // expects to hear it, with the item as the list's new text.
          Emit(list, "selection-changed");
          if (Self(list)->shown != nullptr) {
            gAtk->g_object_notify(reinterpret_cast<GObject*>(Self(list)->shown), "accessible-name");
          }
        }
        return;
      case What::Pressed:
      case What::Checked:
        if (AtkObject* object = ObjectOf(*entry, change.node)) {
          Part part;
          if (!Read(*Self(object), part)) return;
          if (change.what == What::Pressed) {
            StateChanged(object, ATK_STATE_PRESSED, (part.states & kPressed) != 0);
          } else {
            StateChanged(object, ATK_STATE_CHECKED, (part.states & kChecked) != 0);
          }
        }
        return;
      case What::Focus:
        // A focus that leaves is told before the one that comes, so a reader hears where it went.
        if (!gBridge.host->Active(window)) return;
        if (AtkObject* from = ObjectOf(*entry, change.from)) {
          StateChanged(from, ATK_STATE_FOCUSED, false);
        }
        if (AtkObject* to = ObjectOf(*entry, change.node))
          StateChanged(to, ATK_STATE_FOCUSED, true);
        return;
      case What::Parts:
        DropChildren(*entry);
        AddChildren(*entry);
        return;
      case What::Hot:  // ATK has no state for a lit link
      case What::None:
      case What::Shown:
        return;
    }
  }
};

StreamListener gListener;

// --- the types ---------------------------------------------------------------------------------

bool RegisterTypes() {
  const Library& g = *gAtk;
  static const GInterfaceInfo kComponent{&ComponentInit, nullptr, nullptr};
  static const GInterfaceInfo kAction{&ActionInit, nullptr, nullptr};
  static const GInterfaceInfo kText{&TextInit, nullptr, nullptr};
  static const GInterfaceInfo kSelection{&SelectionInit, nullptr, nullptr};
  static const GInterfaceInfo kWindow{nullptr, nullptr, nullptr};
  static constexpr const char* kNames[kTypes] = {"MorvaneApplication", "MorvaneWindow",
                                                 "MorvaneText",        "MorvaneActionable",
                                                 "MorvaneList",        "MorvaneItem"};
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
  g.g_type_add_interface_static(gBridge.types[kListType], g.atk_text_get_type(), &kText);
  g.g_type_add_interface_static(gBridge.types[kListType], g.atk_selection_get_type(), &kSelection);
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

const Library* Join(Host& host) {
  gAtk = Load();
  if (gAtk == nullptr || !RegisterTypes()) return nullptr;
  gBridge.host = &host;
  gBridge.application = NewObject(kApplicationType, nullptr, -1);
  // The windows shown before the bridge came.
  for (const ui::Window* window : LiveWindows()) {
    if (window->Shown()) Open(window, nullptr);
  }
  SetAccessibleListener(&gListener);
  if (gAtk->atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
    SetAccessibleListener(nullptr);
    return nullptr;
  }
  return gAtk;
}

void AlertShown(Alert& alert) {
  if (gBridge.application == nullptr) return;
  Open(nullptr, &alert);
  if (alert.Active()) Activation(*gBridge.windows.back(), true);
}

// The box goes from the bridge at once: its objects turn defunct before its window is freed.
void AlertClosed(Alert& alert) {
  for (const auto& entry : gBridge.windows) {
    if (entry->alert != &alert) continue;
    if (alert.Active()) Activation(*entry, false);
    Close(*entry);
    return;
  }
}

}  // namespace ui::linux::atk
