// The program's AT-SPI objects: the application, one object for each shown window and one for
// each thing a screen reader reads in it, each at an object path of its own under
// /org/a11y/atspi/accessible. An object keeps only which window and which part it is: every
// question is answered from the model's tree as it stands, and every event is the translation of
// one change that the model's stream tells, sent only when a reader registered for it.
#include "ui/linux/atspi_bridge.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/language.h"
#include "ui/linux/atspi_events.h"
#include "ui/linux/atspi_library.h"

namespace ui::linux::atspi {
namespace {

const Library* gSd = nullptr;

constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRegistryPath = "/org/a11y/atspi/registry";
constexpr std::string_view kPrefix = "/org/a11y/atspi/accessible";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kNullPath = "/org/a11y/atspi/null";

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kApplication = "org.a11y.atspi.Application";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kSelection = "org.a11y.atspi.Selection";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// AT-SPI's roles, as numbered on the bus.
enum Role : std::uint32_t {
  kInvalidRole = 0,
  kAlertRole = 2,
  kCheckBoxRole = 7,
  kComboBoxRole = 11,
  kDialogRole = 16,
  kFrameRole = 23,
  kLabelRole = 29,
  kListItemRole = 32,
  kPushButtonRole = 43,
  kRadioButtonRole = 44,
  kApplicationRole = 75,
  kLinkRole = 88,
};

const char* RoleName(std::uint32_t role) {
  switch (role) {
    case kAlertRole:
      return "alert";
    case kCheckBoxRole:
      return "check box";
    case kComboBoxRole:
      return "combo box";
    case kDialogRole:
      return "dialog";
    case kFrameRole:
      return "frame";
    case kLabelRole:
      return "label";
    case kListItemRole:
      return "list item";
    case kPushButtonRole:
      return "push button";
    case kRadioButtonRole:
      return "radio button";
    case kApplicationRole:
      return "application";
    case kLinkRole:
      return "link";
    default:
      return "invalid";
  }
}

// AT-SPI's states, as numbered on the bus, and the names their events carry.
enum State : std::uint8_t {
  kActiveState = 1,
  kCheckedState = 4,
  kDefunctState = 6,
  kEnabledState = 8,
  kFocusableState = 11,
  kFocusedState = 12,
  kModalState = 16,
  kPressedState = 20,
  kSelectableState = 22,
  kSelectedState = 23,
  kSensitiveState = 24,
  kShowingState = 25,
  kVisibleState = 30,
  kCheckableState = 41,
  kReadOnlyState = 43,
};

const char* StateName(State state) {
  switch (state) {
    case kActiveState:
      return "active";
    case kCheckedState:
      return "checked";
    case kDefunctState:
      return "defunct";
    case kEnabledState:
      return "enabled";
    case kFocusedState:
      return "focused";
    case kPressedState:
      return "pressed";
    case kSensitiveState:
      return "sensitive";
    default:
      return "";
  }
}

// --- the objects -------------------------------------------------------------------------------

struct WindowEntry;

// One object on the bus, known by its number; 0 is the application, at the root path.
struct Object {
  WindowEntry* window = nullptr;  // nullptr for the application
  int index = -1;                 // the child among the window's; -1 for the window itself
  bool item = false;              // the item a list shows, the list's one child
  int shown = 0;                  // a list: its item's object, made when first asked for
};

// A shown window and the objects of its parts: a model window's, or a message box's.
struct WindowEntry {
  const ui::Window* model = nullptr;
  Alert* alert = nullptr;
  int object = 0;
  std::vector<int> children;
  // The text the reader was last told of the window's value label: what a text change removes.
  std::string told;
};

struct Bridge {
  Host* host = nullptr;
  sd_bus* bus = nullptr;
  std::string name;  // the program's unique name on the bus
  bool registered = false;
  std::string parentBus, parentPath;  // the registry's desktop, once it took the application
  std::map<int, Object> objects;
  int next = 1;
  std::vector<std::unique_ptr<WindowEntry>> windows;
  Listeners listeners;  // the events readers registered for
  struct Pending {
    const ui::Window* model;
    AccessibleNode node;
    Alert* alert;  // a message box's OK button
  };
  std::vector<Pending> pending;  // actions asked for, carried out from the toolkit's loop
  bool serving = false;
  // What the host was last asked to watch.
  bool watchingWrite = false;
  bool watchingTime = false;
  bool watching = false;
};

Bridge gBridge;

int NewObject(WindowEntry* window, int index, bool item = false) {
  const int id = gBridge.next++;
  gBridge.objects[id] = Object{window, index, item, 0};
  return id;
}

Object* Find(int id) {
  const auto found = gBridge.objects.find(id);
  return found != gBridge.objects.end() ? &found->second : nullptr;
}

std::string PathOf(int id) {
  if (id == 0) return kRootPath;
  return std::string(kPrefix) + "/" + std::to_string(id);
}

// The object at `path`: its number, or -1 for one the program does not have (any more).
int IdOf(std::string_view path) {
  if (path == kRootPath) return 0;
  if (!path.starts_with(kPrefix) || path.size() < kPrefix.size() + 2 ||
      path[kPrefix.size()] != '/') {
    return -1;
  }
  int id = 0;
  for (const char c : path.substr(kPrefix.size() + 1)) {
    if (c < '0' || c > '9' || id > 100000000) return -1;
    id = id * 10 + (c - '0');
  }
  return Find(id) != nullptr ? id : -1;
}

// --- what a screen reader reads of a part, as it stands ----------------------------------------

// States as bits, turned into AT-SPI's when asked.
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

// One object as a reader sees it, read afresh for each question.
struct Part {
  std::uint32_t role = kInvalidRole;
  std::string name;
  std::string text;  // a label's text, the item a list shows
  unsigned states = 0;
  AccessibleNode source;  // the tree's node; for the window's value label its control alone
  bool ok = false;        // a message box's OK button
};

std::uint32_t RoleOf(const AccessibleNode& node, const ui::Window& window) {
  switch (node.role) {
    case AccessibleRole::Window:
      return IsDialog(window) ? kDialogRole : kFrameRole;
    case AccessibleRole::PushButton:
      return kPushButtonRole;
    case AccessibleRole::Link:
      return kLinkRole;
    case AccessibleRole::Text:
      return kLabelRole;
    case AccessibleRole::CheckBox:
      return kCheckBoxRole;
    case AccessibleRole::RadioButton:
      return kRadioButtonRole;
    case AccessibleRole::ComboBox:
      return kComboBoxRole;
  }
  return kInvalidRole;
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
// its text; the tree's parts follow. Child `index` is node NodeOfChild(index).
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
      part.role = kAlertRole;
      part.name = alert.title;
      part.states = kEnabled | kModal | (active ? kActive : 0U);
      return true;
    case 0:
      part.role = kLabelRole;
      part.name = part.text = alert.prompt;
      part.states = kEnabled;
      part.source.role = AccessibleRole::Text;
      return true;
    case 1:
      part.role = kPushButtonRole;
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

// What `self` reads now; false for an object whose part went.
bool Read(const Object& self, Part& part) {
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
    part.role = kListItemRole;
    part.name = part.text = part.source.value;
    part.states = (part.states & kEnabled) | kSelected;
    part.source.action = AccessibleAction::None;
  }
  return true;
}

// The interfaces of an object beside Accessible, fixed when it is made, as a reader may keep
// them: a list has a text and a selection, a part with an action has no text.
enum Interfaces : unsigned {
  kHasComponent = 1U << 0,
  kHasText = 1U << 1,
  kHasAction = 1U << 2,
  kHasSelection = 1U << 3,
  kIsApplication = 1U << 4,
};

unsigned InterfacesOf(int id) {
  if (id == 0) return kIsApplication;
  const Object* self = Find(id);
  if (self == nullptr) return 0;
  if (self->index < 0 || self->item) return kHasComponent;
  Part part;
  if (!Read(*self, part)) return kHasComponent | kHasText;
  if (part.role == kComboBoxRole) return kHasComponent | kHasText | kHasSelection;
  return part.source.action == AccessibleAction::None ? kHasComponent | kHasText
                                                      : kHasComponent | kHasAction;
}

// The object of child `index`, made when first asked for.
int Child(WindowEntry& entry, int index) {
  if (index < 0 || index >= ChildCount(entry)) return -1;
  while (static_cast<int>(entry.children.size()) <= index) {
    entry.children.push_back(NewObject(&entry, static_cast<int>(entry.children.size())));
  }
  return entry.children[static_cast<std::size_t>(index)];
}

int WindowIndex(const WindowEntry* window) {
  for (std::size_t i = 0; i < gBridge.windows.size(); ++i) {
    if (gBridge.windows[i].get() == window) return static_cast<int>(i);
  }
  return -1;
}

int ChildCountOf(int id) {
  if (id == 0) return static_cast<int>(gBridge.windows.size());
  const Object* self = Find(id);
  if (self == nullptr || self->window == nullptr) return 0;
  if (self->index >= 0) {
    Part part;
    return self->item || !Read(*self, part) || part.role != kComboBoxRole ? 0 : 1;
  }
  return ChildCount(*self->window);
}

// A list's shown item, made when first asked for (or told of).
int ShownItem(int list) {
  Object& self = *Find(list);  // a map's elements stay where they are as others come
  if (self.shown == 0) self.shown = NewObject(self.window, self.index, true);
  return self.shown;
}

// Child `index` of object `id`; -1 for none.
int ChildAt(int id, int index) {
  if (id == 0) {
    if (index >= 0 && index < static_cast<int>(gBridge.windows.size())) {
      return gBridge.windows[static_cast<std::size_t>(index)]->object;
    }
    return -1;
  }
  const Object* self = Find(id);
  if (self == nullptr || self->window == nullptr) return -1;
  if (self->index < 0) return Child(*self->window, index);
  if (index == 0 && ChildCountOf(id) == 1) return ShownItem(id);
  return -1;
}

int IndexInParent(int id) {
  const Object* self = Find(id);
  if (id == 0 || self == nullptr || self->window == nullptr) return -1;
  if (self->item) return 0;
  return self->index >= 0 ? self->index : WindowIndex(self->window);
}

// The parent's object; -1 for the application, whose parent is the registry's desktop.
int ParentOf(int id) {
  const Object* self = Find(id);
  if (id == 0 || self == nullptr || self->window == nullptr) return -1;
  if (self->item) return Child(*self->window, self->index);
  return self->index >= 0 ? self->window->object : 0;
}

std::uint64_t StatesOf(int id) {
  std::uint64_t set = 0;
  auto add = [&set](State state) { set |= std::uint64_t{1} << state; };
  if (id == 0) return set;
  const Object* self = Find(id);
  Part part;
  if (self == nullptr || !Read(*self, part)) {
    add(kDefunctState);
    return set;
  }
  add(kVisibleState);
  add(kShowingState);
  static constexpr std::pair<unsigned, State> kStates[] = {
      {kEnabled, kEnabledState},   {kEnabled, kSensitiveState},   {kFocusable, kFocusableState},
      {kFocused, kFocusedState},   {kPressed, kPressedState},     {kCheckable, kCheckableState},
      {kChecked, kCheckedState},   {kActive, kActiveState},       {kModal, kModalState},
      {kSelected, kSelectedState}, {kSelected, kSelectableState},
  };
  for (const auto& [bit, state] : kStates) {
    if ((part.states & bit) != 0) add(state);
  }
  if (part.role == kLabelRole || part.role == kLinkRole) add(kReadOnlyState);
  return set;
}

std::string NameOf(int id) {
  if (id == 0) return std::string(core::kProgramName);
  const Object* self = Find(id);
  Part part;
  return self != nullptr && Read(*self, part) ? part.name : std::string();
}

std::uint32_t RoleOfObject(int id) {
  if (id == 0) return kApplicationRole;
  const Object* self = Find(id);
  Part part;
  return self != nullptr && Read(*self, part) ? part.role : kInvalidRole;
}

// --- places on the screen in pixels ------------------------------------------------------------

ScreenBox WindowBoxOf(const WindowEntry& entry) {
  return entry.alert != nullptr ? entry.alert->WindowBox() : gBridge.host->WindowBox(*entry.model);
}

// Where the toolkit draws the part (an auto-size label: its text's box).
ScreenBox ScreenExtents(const Object& self) {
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

constexpr std::uint32_t kScreenCoords = 0;

// In screen coordinates, or within the window, which is also the parent of every child.
ScreenBox Extents(int id, std::uint32_t coords) {
  const Object* self = Find(id);
  if (self == nullptr) return {};
  ScreenBox extents = ScreenExtents(*self);
  if (coords != kScreenCoords && self->window != nullptr && self->index >= 0) {
    const ScreenBox top = WindowBoxOf(*self->window);
    extents.x -= top.x;
    extents.y -= top.y;
  }
  return extents;
}

bool Contains(int id, int x, int y, std::uint32_t coords) {
  const ScreenBox box = Extents(id, coords);
  return x >= box.x && y >= box.y && x < box.x + box.w && y < box.y + box.h;
}

// Of the children whose place holds the point, the one read from the uppermost control.
int AccessibleAtPoint(int id, int x, int y, std::uint32_t coords) {
  const Object* self = Find(id);
  if (self == nullptr || self->window == nullptr || self->index >= 0) return -1;
  WindowEntry& window = *self->window;
  int hit = -1;
  int hitControl = -1;
  const int count = ChildCount(window);
  for (int i = 0; i < count; ++i) {
    const int child = Child(window, i);
    Part part;
    if (child < 0 || !Read(*Find(child), part)) continue;
    const int control = part.source.control;
    if (Contains(child, x, y, coords) && (hit < 0 || control < hitControl)) {
      hit = child;
      hitControl = control;
    }
  }
  return hit;
}

// --- actions: exactly what a click does --------------------------------------------------------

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

int ActionCount(int id) {
  const Object* self = Find(id);
  Part part;
  return self != nullptr && Read(*self, part) && Acts(part) ? 1 : 0;
}

bool DoAction(int id, int index) {
  const Object* self = Find(id);
  Part part;
  if (self == nullptr || !Read(*self, part) || !Acts(part) || index != 0) return false;
  gBridge.pending.push_back(
      {self->window->model, part.source, part.ok ? self->window->alert : nullptr});
  gBridge.host->Later(&CarryPending);
  return true;
}

// The names AT-SPI readers know: a link is followed, anything else pressed.
std::string ActionName(int id, int index) {
  const Object* self = Find(id);
  Part part;
  if (self == nullptr || !Read(*self, part) || !Acts(part) || index != 0) return {};
  return part.source.action == AccessibleAction::Open ? "jump" : "press";
}

// --- a list's shown item -----------------------------------------------------------------------

bool ShowsItem(int id) {
  const Object* self = Find(id);
  Part part;
  return self != nullptr && Read(*self, part) && !part.text.empty();
}

// --- a label's text and a list's shown item, in characters -------------------------------------

std::string TextOf(int id) {
  const Object* self = Find(id);
  Part part;
  return self != nullptr && Read(*self, part) ? part.text : std::string();
}

bool Continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

int CharacterCount(std::string_view text) {
  return static_cast<int>(
      std::count_if(text.begin(), text.end(), [](char byte) { return !Continuation(byte); }));
}

// The byte where character `offset` starts; the end for an offset past it or -1.
std::size_t ByteOf(std::string_view text, int offset) {
  if (offset < 0) return text.size();
  std::size_t byte = 0;
  for (int i = 0; i < offset && byte < text.size(); ++i) {
    ++byte;
    while (byte < text.size() && Continuation(text[byte])) ++byte;
  }
  return byte;
}

std::string TextBetween(std::string_view all, int start, int end) {
  const std::size_t from = ByteOf(all, std::max(start, 0));
  const std::size_t to = std::max(from, ByteOf(all, end));
  return std::string(all.substr(from, to - from));
}

std::int32_t CharacterAt(std::string_view all, int offset) {
  const std::size_t from = ByteOf(all, offset);
  if (from >= all.size()) return 0;
  auto byte = static_cast<unsigned char>(all[from]);
  int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
  std::uint32_t code = extra == 0 ? byte : byte & (0x3FU >> extra);
  for (std::size_t i = from + 1; extra > 0 && i < all.size(); ++i, --extra) {
    code = (code << 6) | (static_cast<unsigned char>(all[i]) & 0x3FU);
  }
  return static_cast<std::int32_t>(code);
}

enum Granularity : std::uint32_t { kCharacter = 0, kWord = 1 };

// A character, the word around the offset (blanks after it included), or the whole text, which
// is one line.
struct Span {
  std::string text;
  int start = 0, end = 0;
};

Span StringAt(const std::string& all, int offset, std::uint32_t granularity) {
  const int count = CharacterCount(all);
  int from = 0, to = count;
  if (offset < 0 || offset > count) {
    from = to = 0;
  } else if (granularity == kCharacter) {
    from = offset;
    to = std::min(offset + 1, count);
  } else if (granularity == kWord) {
    auto blank = [&](int at) { return all[ByteOf(all, at)] == ' '; };
    from = offset;
    while (from > 0 && !blank(from - 1)) --from;
    to = offset;
    while (to < count && !blank(to)) ++to;
    while (to < count && blank(to)) ++to;
  }
  return {TextBetween(all, from, to), from, to};
}

// --- the bus: writing messages -----------------------------------------------------------------

// A message being written, freed with its scope.
class Out {
 public:
  Out() = default;
  explicit Out(sd_bus_message* message) : message_(message) {}
  ~Out() {
    if (message_ != nullptr) gSd->sd_bus_message_unref(message_);
  }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  sd_bus_message** Place() { return &message_; }
  sd_bus_message* operator*() const { return message_; }
  explicit operator bool() const { return message_ != nullptr; }

 private:
  sd_bus_message* message_ = nullptr;
};

void Open(sd_bus_message* m, char type, const char* contents) {
  gSd->sd_bus_message_open_container(m, type, contents);
}

void Close(sd_bus_message* m) {
  gSd->sd_bus_message_close_container(m);
}

void Append(sd_bus_message* m, const std::string& text) {
  gSd->sd_bus_message_append_basic(m, 's', text.c_str());
}

void AppendRef(sd_bus_message* m, const std::string& bus, const std::string& path) {
  Open(m, 'r', "so");
  gSd->sd_bus_message_append_basic(m, 's', bus.c_str());
  gSd->sd_bus_message_append_basic(m, 'o', path.c_str());
  Close(m);
}

// Object `id`'s reference; -1: the null reference.
void AppendRef(sd_bus_message* m, int id) {
  AppendRef(m, gBridge.name, id >= 0 ? PathOf(id) : std::string(kNullPath));
}

void AppendParent(sd_bus_message* m, int id) {
  const int parent = ParentOf(id);
  if (parent < 0 && id == 0 && !gBridge.parentPath.empty()) {
    AppendRef(m, gBridge.parentBus, gBridge.parentPath);
  } else {
    AppendRef(m, parent);
  }
}

void AppendStates(sd_bus_message* m, std::uint64_t states) {
  Open(m, 'a', "u");
  const auto low = static_cast<std::uint32_t>(states);
  const auto high = static_cast<std::uint32_t>(states >> 32);
  gSd->sd_bus_message_append_basic(m, 'u', &low);
  gSd->sd_bus_message_append_basic(m, 'u', &high);
  Close(m);
}

void AppendInterfaces(sd_bus_message* m, int id) {
  const unsigned interfaces = InterfacesOf(id);
  Open(m, 'a', "s");
  Append(m, kAccessible);
  if ((interfaces & kIsApplication) != 0) Append(m, kApplication);
  if ((interfaces & kHasComponent) != 0) Append(m, kComponent);
  if ((interfaces & kHasAction) != 0) Append(m, kAction);
  if ((interfaces & kHasText) != 0) Append(m, kText);
  if ((interfaces & kHasSelection) != 0) Append(m, kSelection);
  Close(m);
}

void AppendEmptyAttributes(sd_bus_message* m) {
  Open(m, 'a', "{ss}");
  Close(m);
}

std::string Locale() {
  const char* locale = std::setlocale(LC_MESSAGES, nullptr);
  return locale != nullptr ? locale : "C";
}

void AppendInt(sd_bus_message* m, std::int32_t value) {
  gSd->sd_bus_message_append_basic(m, 'i', &value);
}

void AppendBool(sd_bus_message* m, bool value) {
  const int flag = value ? 1 : 0;
  gSd->sd_bus_message_append_basic(m, 'b', &flag);
}

// --- the events readers registered for ---------------------------------------------------------

bool Wanted(std::string_view event) {
  return gBridge.listeners.Want(event);
}

void Rearm();

// An event of object `id`: interface org.a11y.atspi.Event.KIND, member MEMBER, with the value
// that `value` appends as the variant's one item of `type`. `event` is its name as readers
// register for it.
template <class Value>
void Emit(int id, const char* kind, const char* member, const std::string& event,
          const std::string& detail, int detail1, int detail2, const char* type, Value value) {
  if (gBridge.bus == nullptr || !gBridge.registered || !Wanted(event)) return;
  Out signal;
  const std::string interface = std::string("org.a11y.atspi.Event.") + kind;
  if (gSd->sd_bus_message_new_signal(gBridge.bus, signal.Place(), PathOf(id).c_str(),
                                     interface.c_str(), member) < 0) {
    return;
  }
  sd_bus_message* m = *signal;
  Append(m, detail);
  AppendInt(m, detail1);
  AppendInt(m, detail2);
  Open(m, 'v', type);
  value(m);
  Close(m);
  Open(m, 'a', "{sv}");
  Close(m);
  gSd->sd_bus_send(gBridge.bus, m, nullptr);
  Rearm();
}

void EmitNothing(int id, const char* kind, const char* member, const std::string& event,
                 const std::string& detail, int detail1) {
  Emit(id, kind, member, event, detail, detail1, 0, "i",
       [](sd_bus_message* m) { AppendInt(m, 0); });
}

void StateChanged(int id, State state, bool value) {
  const std::string name = StateName(state);
  EmitNothing(id, "Object", "StateChanged", "object:state-changed:" + name, name, value ? 1 : 0);
}

void ChildrenChanged(int parent, bool add, int index, int child) {
  const std::string detail = add ? "add" : "remove";
  Emit(parent, "Object", "ChildrenChanged", "object:children-changed:" + detail, detail, index, 0,
       "(so)", [child](sd_bus_message* m) { AppendRef(m, child); });
}

void NameChanged(int id) {
  const std::string name = NameOf(id);
  Emit(id, "Object", "PropertyChange", "object:property-change:accessible-name", "accessible-name",
       0, 0, "s", [&name](sd_bus_message* m) { Append(m, name); });
}

void TextChanged(int id, bool insert, const std::string& text) {
  const std::string detail = insert ? "insert" : "delete";
  Emit(id, "Object", "TextChanged", "object:text-changed:" + detail, detail, 0,
       CharacterCount(text), "s", [&text](sd_bus_message* m) { Append(m, text); });
}

void WindowEvent(int id, const char* member, const char* event) {
  const std::string name = NameOf(id);
  Emit(id, "Window", member, std::string("window:") + event, "", 0, 0, "s",
       [&name](sd_bus_message* m) { Append(m, name); });
}

// --- the stream's translation into AT-SPI's events ---------------------------------------------

WindowEntry* EntryOf(const ui::Window& window) {
  for (const auto& entry : gBridge.windows) {
    if (entry->model == &window) return entry.get();
  }
  return nullptr;
}

// The object of node `node` (0: the window), made when first asked for; -1 for none.
int ObjectOf(WindowEntry& entry, int node) {
  if (node == 0) return entry.object;
  if (node < 0) return -1;
  return Child(entry, ChildOfNode(entry, node));
}

// An object whose window or part went answers as defunct, and so does a list's item, which a
// reader may hold longer than the list.
void Forget(int id) {
  const Object* self = Find(id);
  if (self == nullptr) return;
  const int shown = self->shown;
  gBridge.objects.erase(id);
  if (shown != 0) gBridge.objects.erase(shown);
}

// The objects of children that went answer nothing any more.
void DropChildren(WindowEntry& entry) {
  std::vector<int> children;
  children.swap(entry.children);
  for (std::size_t i = children.size(); i-- > 0;) {
    Object* self = Find(children[i]);
    if (self != nullptr) self->window = nullptr;
    StateChanged(children[i], kDefunctState, true);
    ChildrenChanged(entry.object, false, static_cast<int>(i), children[i]);
  }
  for (const int child : children) Forget(child);
}

void AddChildren(WindowEntry& entry) {
  const int count = ChildCount(entry);
  for (int i = 0; i < count; ++i) ChildrenChanged(entry.object, true, i, Child(entry, i));
}

// The focused part of an active window, told when the window is activated or deactivated.
int FocusedChild(WindowEntry& entry) {
  const int count = ChildCount(entry);
  for (int i = 0; i < count; ++i) {
    Part part;
    Object probe;
    probe.window = &entry;
    probe.index = i;
    if (Read(probe, part) && part.source.focused) return i;
  }
  return -1;
}

void OpenWindow(const ui::Window* model, Alert* alert) {
  auto entry = std::make_unique<WindowEntry>();
  entry->model = model;
  entry->alert = alert;
  entry->object = NewObject(entry.get(), -1);
  if (model != nullptr) entry->told = BuildAccessibleTree(*model).front().value;
  WindowEntry& opened = *entry;
  gBridge.windows.push_back(std::move(entry));
  ChildrenChanged(0, true, static_cast<int>(gBridge.windows.size() - 1), opened.object);
  WindowEvent(opened.object, "Create", "create");
}

void CloseWindow(WindowEntry& window) {
  const int index = WindowIndex(&window);
  std::unique_ptr<WindowEntry> entry = std::move(gBridge.windows[static_cast<std::size_t>(index)]);
  gBridge.windows.erase(gBridge.windows.begin() + index);
  DropChildren(*entry);
  WindowEvent(entry->object, "Destroy", "destroy");
  Find(entry->object)->window = nullptr;
  StateChanged(entry->object, kDefunctState, true);
  ChildrenChanged(0, false, index, entry->object);
  Forget(entry->object);
}

// A window that becomes active is told before the control with the focus in it; one that stops
// being active after the control that lost it.
void Activation(WindowEntry& entry, bool active) {
  const int focused = FocusedChild(entry);
  if (!active && focused >= 0) StateChanged(Child(entry, focused), kFocusedState, false);
  StateChanged(entry.object, kActiveState, active);
  if (active) {
    WindowEvent(entry.object, "Activate", "activate");
  } else {
    WindowEvent(entry.object, "Deactivate", "deactivate");
  }
  if (active && focused >= 0) StateChanged(Child(entry, focused), kFocusedState, true);
}

// The window's value label took a new text: the text the reader was told goes, the new comes.
void ValueChanged(WindowEntry& entry) {
  const int label = Child(entry, 0);
  if (label < 0) return;
  Part part;
  if (!Read(*Find(label), part)) return;
  const std::string old = std::exchange(entry.told, part.text);
  TextChanged(label, false, old);
  TextChanged(label, true, entry.told);
}

// A modal window came or went: the program's other windows stop or start taking input.
void OthersTakeInput(const ui::Window& modal, bool take) {
  for (const auto& entry : gBridge.windows) {
    if (entry->model == nullptr || entry->model == &modal) continue;
    for (const int object : entry->children) {
      StateChanged(object, kEnabledState, take);
      StateChanged(object, kSensitiveState, take);
    }
  }
}

class StreamListener final : public AccessibleListener {
 public:
  bool Listening() const override { return gBridge.registered && gBridge.listeners.Any(); }
  void Heard(const ui::Window& window, const AccessibleChange& change) override {
    using What = AccessibleChange::What;
    if (change.what == What::Shown) {
      if (EntryOf(window) == nullptr) OpenWindow(&window, nullptr);
      if (window.Modal()) OthersTakeInput(window, false);
      return;
    }
    WindowEntry* entry = EntryOf(window);
    if (entry == nullptr) return;
    switch (change.what) {
      case What::Closed:
        CloseWindow(*entry);
        if (window.Modal()) OthersTakeInput(window, true);
        return;
      case What::Activated:
      case What::Deactivated:
        Activation(*entry, change.what == What::Activated);
        return;
      case What::Name:
        if (const int object = ObjectOf(*entry, change.node); object >= 0) NameChanged(object);
        return;
      case What::Value:
        if (change.node == 0) {
          ValueChanged(*entry);
        } else if (const int list = ObjectOf(*entry, change.node); list >= 0) {
          // A list shows another item: the item it selects changed, as a reader of combo boxes
          // expects to hear it, with the item as the list's new text.
          EmitNothing(list, "Object", "SelectionChanged", "object:selection-changed", "", 0);
          NameChanged(ShownItem(list));
        }
        return;
      case What::Pressed:
      case What::Checked:
        if (const int object = ObjectOf(*entry, change.node); object >= 0) {
          Part part;
          if (!Read(*Find(object), part)) return;
          if (change.what == What::Pressed) {
            StateChanged(object, kPressedState, (part.states & kPressed) != 0);
          } else {
            StateChanged(object, kCheckedState, (part.states & kChecked) != 0);
          }
        }
        return;
      case What::Focus:
        // A focus that leaves is told before the one that comes, so a reader hears where it went.
        if (!gBridge.host->Active(window)) return;
        if (const int from = ObjectOf(*entry, change.from); from >= 0) {
          StateChanged(from, kFocusedState, false);
        }
        if (const int to = ObjectOf(*entry, change.node); to >= 0) {
          StateChanged(to, kFocusedState, true);
        }
        return;
      case What::Parts:
        DropChildren(*entry);
        AddChildren(*entry);
        return;
      case What::Hot:  // AT-SPI has no state for a lit link
      case What::None:
      case What::Shown:
        return;
    }
  }
};

StreamListener gListener;

// --- the bus: answering readers ----------------------------------------------------------------

// The value of property `name` of `interface` on object `id`, appended as a variant; false for
// a property the object does not have.
bool AppendProperty(sd_bus_message* m, int id, std::string_view interface, std::string_view name) {
  const unsigned interfaces = InterfacesOf(id);
  auto text = [m](const std::string& value) {
    Open(m, 'v', "s");
    Append(m, value);
    Close(m);
  };
  auto number = [m](std::int32_t value) {
    Open(m, 'v', "i");
    AppendInt(m, value);
    Close(m);
  };
  if (interface == kAccessible) {
    if (name == "Name") {
      text(NameOf(id));
    } else if (name == "Description" || name == "AccessibleId" || name == "HelpText") {
      text("");
    } else if (name == "Locale") {
      text(Locale());
    } else if (name == "Parent") {
      Open(m, 'v', "(so)");
      AppendParent(m, id);
      Close(m);
    } else if (name == "ChildCount") {
      number(ChildCountOf(id));
    } else {
      return false;
    }
    return true;
  }
  if (interface == kApplication && (interfaces & kIsApplication) != 0) {
    if (name == "ToolkitName") {
      text("FLTK");
    } else if (name == "Version" || name == "ToolkitVersion") {
      text("1.3");
    } else if (name == "AtspiVersion") {
      text("2.1");
    } else if (name == "Id" || name == "InterfaceVersion") {
      number(0);
    } else {
      return false;
    }
    return true;
  }
  if (interface == kAction && (interfaces & kHasAction) != 0 && name == "NActions") {
    number(ActionCount(id));
    return true;
  }
  if (interface == kText && (interfaces & kHasText) != 0) {
    if (name == "CharacterCount") {
      number(CharacterCount(TextOf(id)));
    } else if (name == "CaretOffset") {
      number(0);
    } else {
      return false;
    }
    return true;
  }
  if (interface == kSelection && (interfaces & kHasSelection) != 0 && name == "NSelectedChildren") {
    number(ShowsItem(id) ? 1 : 0);
    return true;
  }
  return false;
}

// The properties of `interface` that GetAll gives.
std::vector<const char*> PropertyNames(std::string_view interface) {
  if (interface == kAccessible) return {"Name", "Description", "Parent", "ChildCount", "Locale"};
  if (interface == kApplication) return {"ToolkitName", "Version", "AtspiVersion", "Id"};
  if (interface == kAction) return {"NActions"};
  if (interface == kText) return {"CharacterCount", "CaretOffset"};
  if (interface == kSelection) return {"NSelectedChildren"};
  return {};
}

struct Call {
  sd_bus_message* message;
  int id;
  std::string_view interface, member;
  bool Is(const char* i, const char* name) const { return interface == i && member == name; }
  template <class... Args>
  bool Read(const char* types, Args*... args) const {
    return gSd->sd_bus_message_read(message, types, args...) >= 0;
  }
};

// Writes the answer to `call` into `m`; false for a method the object does not have, which
// sd-bus answers as unknown.
bool Answer(const Call& call, sd_bus_message* m) {
  const int id = call.id;
  const unsigned interfaces = InterfacesOf(id);
  if (call.interface == kProperties) {
    const char* interface = nullptr;
    const char* name = nullptr;
    if (call.member == "Get") {
      return call.Read("ss", &interface, &name) && AppendProperty(m, id, interface, name);
    }
    if (call.member == "GetAll") {
      if (!call.Read("s", &interface)) return false;
      Open(m, 'a', "{sv}");
      for (const char* property : PropertyNames(interface)) {
        Open(m, 'e', "sv");
        gSd->sd_bus_message_append_basic(m, 's', property);
        if (!AppendProperty(m, id, interface, property)) {
          Open(m, 'v', "s");
          Append(m, "");
          Close(m);
        }
        Close(m);
      }
      Close(m);
      return true;
    }
    // The registry numbers the application; nothing else is written.
    return call.member == "Set";
  }
  if (call.interface == kAccessible) {
    const std::string_view member = call.member;
    if (member == "GetRole") {
      const std::uint32_t role = RoleOfObject(id);
      gSd->sd_bus_message_append_basic(m, 'u', &role);
    } else if (member == "GetRoleName" || member == "GetLocalizedRoleName") {
      Append(m, RoleName(RoleOfObject(id)));
    } else if (member == "GetState") {
      AppendStates(m, StatesOf(id));
    } else if (member == "GetAttributes") {
      AppendEmptyAttributes(m);
    } else if (member == "GetRelationSet") {
      Open(m, 'a', "(ua(so))");
      Close(m);
    } else if (member == "GetInterfaces") {
      AppendInterfaces(m, id);
    } else if (member == "GetIndexInParent") {
      AppendInt(m, IndexInParent(id));
    } else if (member == "GetApplication") {
      AppendRef(m, 0);
    } else if (member == "GetChildAtIndex") {
      std::int32_t index = 0;
      if (!call.Read("i", &index)) return false;
      AppendRef(m, ChildAt(id, index));
    } else if (member == "GetChildren") {
      Open(m, 'a', "(so)");
      const int count = ChildCountOf(id);
      for (int i = 0; i < count; ++i) AppendRef(m, ChildAt(id, i));
      Close(m);
    } else {
      return false;
    }
    return true;
  }
  if (call.interface == kApplication && (interfaces & kIsApplication) != 0) {
    if (call.member == "GetLocale") {
      Append(m, Locale());
      return true;
    }
    if (call.member == "GetApplicationBusAddress") {
      Append(m, "");  // readers talk to the program on the accessibility bus alone
      return true;
    }
    return call.member == "RegisterEventListener" || call.member == "DeregisterEventListener";
  }
  if (call.interface == kComponent && (interfaces & kHasComponent) != 0) {
    std::int32_t x = 0, y = 0;
    std::uint32_t coords = kScreenCoords;
    if (call.member == "GetExtents" || call.member == "GetPosition") {
      if (!call.Read("u", &coords)) return false;
      const ScreenBox box = Extents(id, coords);
      if (call.member == "GetPosition") {
        AppendInt(m, box.x);
        AppendInt(m, box.y);
        return true;
      }
      Open(m, 'r', "iiii");
      for (const int value : {box.x, box.y, box.w, box.h}) AppendInt(m, value);
      Close(m);
    } else if (call.member == "GetSize") {
      const ScreenBox box = Extents(id, kScreenCoords);
      AppendInt(m, box.w);
      AppendInt(m, box.h);
    } else if (call.member == "Contains") {
      if (!call.Read("iiu", &x, &y, &coords)) return false;
      AppendBool(m, Contains(id, x, y, coords));
    } else if (call.member == "GetAccessibleAtPoint") {
      if (!call.Read("iiu", &x, &y, &coords)) return false;
      AppendRef(m, AccessibleAtPoint(id, x, y, coords));
    } else if (call.member == "GetLayer") {
      const std::uint32_t layer = Find(id)->index < 0 ? 7 : 3;  // a window's, a widget's
      gSd->sd_bus_message_append_basic(m, 'u', &layer);
    } else if (call.member == "GetMDIZOrder") {
      const std::int16_t order = 0;
      gSd->sd_bus_message_append_basic(m, 'n', &order);
    } else if (call.member == "GetAlpha") {
      const double alpha = 1.0;
      gSd->sd_bus_message_append_basic(m, 'd', &alpha);
    } else if (call.member == "GrabFocus" || call.member == "ScrollTo" ||
               call.member == "ScrollToPoint" || call.member == "SetExtents" ||
               call.member == "SetPosition" || call.member == "SetSize") {
      AppendBool(m, false);
    } else {
      return false;
    }
    return true;
  }
  if (call.interface == kAction && (interfaces & kHasAction) != 0) {
    std::int32_t index = 0;
    if (call.member == "GetActions") {
      Open(m, 'a', "(sss)");
      for (int i = 0; i < ActionCount(id); ++i) {
        Open(m, 'r', "sss");
        Append(m, ActionName(id, i));
        Append(m, "");
        Append(m, "");
        Close(m);
      }
      Close(m);
      return true;
    }
    if (!call.Read("i", &index)) return false;
    if (call.member == "DoAction") {
      AppendBool(m, DoAction(id, index));
    } else if (call.member == "GetName" || call.member == "GetLocalizedName") {
      Append(m, ActionName(id, index));
    } else if (call.member == "GetDescription" || call.member == "GetKeyBinding") {
      Append(m, "");
    } else {
      return false;
    }
    return true;
  }
  if (call.interface == kText && (interfaces & kHasText) != 0) {
    const std::string all = TextOf(id);
    std::int32_t offset = 0, end = 0;
    std::uint32_t kind = 0;
    if (call.member == "GetText") {
      if (!call.Read("ii", &offset, &end)) return false;
      Append(m, TextBetween(all, offset, end));
    } else if (call.member == "GetCharacterAtOffset") {
      if (!call.Read("i", &offset)) return false;
      AppendInt(m, CharacterAt(all, offset));
    } else if (call.member == "GetStringAtOffset" || call.member == "GetTextAtOffset") {
      if (!call.Read("iu", &offset, &kind)) return false;
      // The boundaries of the older call: a character, a word's start or end, or larger.
      if (call.member == "GetTextAtOffset") {
        kind = kind == 0 ? std::uint32_t{kCharacter} : kind <= 2 ? std::uint32_t{kWord} : 2U;
      }
      const Span span = StringAt(all, offset, kind);
      Append(m, span.text);
      AppendInt(m, span.start);
      AppendInt(m, span.end);
    } else if (call.member == "GetNSelections" || call.member == "GetCaretOffset") {
      AppendInt(m, 0);
    } else if (call.member == "GetOffsetAtPoint") {
      AppendInt(m, -1);
    } else if (call.member == "GetSelection") {
      AppendInt(m, 0);
      AppendInt(m, 0);
    } else if (call.member == "GetDefaultAttributes" || call.member == "GetDefaultAttributeSet") {
      AppendEmptyAttributes(m);
    } else if (call.member == "GetAttributes" || call.member == "GetAttributeRun") {
      AppendEmptyAttributes(m);
      AppendInt(m, 0);
      AppendInt(m, CharacterCount(all));
    } else if (call.member == "GetAttributeValue") {
      Append(m, "");
    } else if (call.member == "GetCharacterExtents" || call.member == "GetRangeExtents") {
      for (int i = 0; i < 4; ++i) AppendInt(m, 0);
    } else if (call.member == "SetCaretOffset" || call.member == "AddSelection" ||
               call.member == "RemoveSelection" || call.member == "SetSelection") {
      AppendBool(m, false);
    } else {
      return false;
    }
    return true;
  }
  if (call.interface == kSelection && (interfaces & kHasSelection) != 0) {
    std::int32_t index = 0;
    if (call.member == "GetSelectedChild") {
      if (!call.Read("i", &index)) return false;
      AppendRef(m, index == 0 && ShowsItem(id) ? ShownItem(id) : -1);
    } else if (call.member == "IsChildSelected") {
      if (!call.Read("i", &index)) return false;
      AppendBool(m, index == 0 && ShowsItem(id));
    } else if (call.member == "SelectChild" || call.member == "DeselectSelectedChild" ||
               call.member == "DeselectChild" || call.member == "SelectAll" ||
               call.member == "ClearSelection") {
      AppendBool(m, false);
    } else {
      return false;
    }
    return true;
  }
  return false;
}

// A method call on an object path under the program's: answered from the model as it stands.
// An object that went is defunct and answers nothing else.
int OnCall(sd_bus_message* message, void* /*data*/, sd_bus_error* /*error*/) {
  std::uint8_t type = 0;
  if (gSd->sd_bus_message_get_type(message, &type) < 0 || type != SD_BUS_MESSAGE_METHOD_CALL) {
    return 0;
  }
  const char* path = gSd->sd_bus_message_get_path(message);
  const char* interface = gSd->sd_bus_message_get_interface(message);
  const char* member = gSd->sd_bus_message_get_member(message);
  if (path == nullptr || interface == nullptr || member == nullptr) return 0;
  const Call call{message, IdOf(path), interface, member};
  if (call.id < 0) {
    // Gone: defunct, and nothing else to tell.
    if (!call.Is(kAccessible, "GetState")) {
      gSd->sd_bus_reply_method_errorf(message, "org.freedesktop.DBus.Error.UnknownObject",
                                      "The object is gone.");
      return 1;
    }
  }
  Out reply;
  if (gSd->sd_bus_message_new_method_return(message, reply.Place()) < 0) return 0;
  bool answered = true;
  if (call.id < 0) {
    AppendStates(*reply, std::uint64_t{1} << kDefunctState);
  } else {
    answered = Answer(call, *reply);
  }
  if (!answered) return 0;
  gSd->sd_bus_send(gBridge.bus, *reply, nullptr);
  return 1;
}

// A reader asks for the objects in bulk when it meets the program: it is told none, and asks
// each object as it needs it, so that what it reads is always as the model stands.
int OnCacheCall(sd_bus_message* message, void* /*data*/, sd_bus_error* /*error*/) {
  const char* interface = gSd->sd_bus_message_get_interface(message);
  const char* member = gSd->sd_bus_message_get_member(message);
  if (interface == nullptr || member == nullptr ||
      std::string_view(interface) != "org.a11y.atspi.Cache" ||
      std::string_view(member) != "GetItems") {
    return 0;
  }
  Out reply;
  if (gSd->sd_bus_message_new_method_return(message, reply.Place()) < 0) return 0;
  Open(*reply, 'a', "((so)(so)(so)iiassusau)");
  Close(*reply);
  gSd->sd_bus_send(gBridge.bus, *reply, nullptr);
  return 1;
}

// --- the bus: the registry and its listeners ---------------------------------------------------

int OnListenerRegistered(sd_bus_message* message, void* /*data*/, sd_bus_error* /*error*/) {
  const char* bus = nullptr;
  const char* event = nullptr;
  if (gSd->sd_bus_message_read(message, "ss", &bus, &event) >= 0) {
    gBridge.listeners.Registered(bus, event);
  }
  return 0;
}

// A reader that leaves the bus is told with an empty event: all of its registrations go.
int OnListenerDeregistered(sd_bus_message* message, void* /*data*/, sd_bus_error* /*error*/) {
  const char* bus = nullptr;
  const char* event = nullptr;
  if (gSd->sd_bus_message_read(message, "ss", &bus, &event) >= 0) {
    gBridge.listeners.Deregistered(bus, event);
  }
  return 0;
}

int OnRegisteredEvents(sd_bus_message* message, void* /*data*/, sd_bus_error* /*error*/) {
  if (gSd->sd_bus_message_is_method_error(message, nullptr) > 0) return 0;
  if (gSd->sd_bus_message_enter_container(message, 'a', "(ss)") < 0) return 0;
  std::vector<std::pair<std::string, std::string>> registrations;
  const char* bus = nullptr;
  const char* event = nullptr;
  while (gSd->sd_bus_message_read(message, "(ss)", &bus, &event) > 0) {
    registrations.emplace_back(bus, event);
  }
  // Registrations told meanwhile by signal are in the answer too.
  gBridge.listeners.Replace(std::move(registrations));
  return 0;
}

// The registry took the application: its answer names the desktop, the application's parent.
int OnEmbedded(sd_bus_message* message, void* /*data*/, sd_bus_error* /*error*/) {
  if (gSd->sd_bus_message_is_method_error(message, nullptr) > 0) return 0;
  const char* bus = nullptr;
  const char* path = nullptr;
  if (gSd->sd_bus_message_read(message, "(so)", &bus, &path) >= 0) {
    gBridge.parentBus = bus;
    gBridge.parentPath = path;
  }
  return 0;
}

// Once the bus has greeted the program: the registrations are followed first, then asked for,
// and the application is embedded in the registry's desktop.
void Register() {
  const Library& sd = *gSd;
  const char* name = nullptr;
  if (sd.sd_bus_get_unique_name(gBridge.bus, &name) < 0 || name == nullptr) return;
  gBridge.name = name;
  gBridge.registered = true;
  // Only the registry tells who listens: another client of the bus cannot silence a reader.
  sd.sd_bus_match_signal_async(gBridge.bus, nullptr, kRegistry, kRegistryPath, kRegistry,
                               "EventListenerRegistered", &OnListenerRegistered, nullptr, nullptr);
  sd.sd_bus_match_signal_async(gBridge.bus, nullptr, kRegistry, kRegistryPath, kRegistry,
                               "EventListenerDeregistered", &OnListenerDeregistered, nullptr,
                               nullptr);
  sd.sd_bus_call_method_async(gBridge.bus, nullptr, kRegistry, kRegistryPath, kRegistry,
                              "GetRegisteredEvents", &OnRegisteredEvents, nullptr, "");
  sd.sd_bus_call_method_async(gBridge.bus, nullptr, kRegistry, kRootPath, "org.a11y.atspi.Socket",
                              "Embed", &OnEmbedded, nullptr, "(so)", name, kRootPath);
}

void Serve();

void Disconnect() {
  SetAccessibleListener(nullptr);
  gSd->sd_bus_close(gBridge.bus);
  gSd->sd_bus_unref(gBridge.bus);
  gBridge.bus = nullptr;
  gBridge.registered = false;
  gBridge.listeners.Clear();
  // The objects point into the model's windows, which a later join would find freed.
  gBridge.windows.clear();
  gBridge.objects.clear();
  gBridge.host->Watch(-1, false, -1, &Serve);
}

double MonotonicMicroseconds() {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
}

// Tells the host what the connection waits for: reading always, writing while messages wait
// to go out, and the time of the next call's timeout or of messages read and not yet handled.
void Rearm() {
  if (gBridge.bus == nullptr || gBridge.serving) return;
  const int events = gSd->sd_bus_get_events(gBridge.bus);
  std::uint64_t until = UINT64_MAX;
  if (gSd->sd_bus_get_timeout(gBridge.bus, &until) < 0) until = UINT64_MAX;
  const bool write = events > 0 && (events & POLLOUT) != 0;
  const bool timed = until != UINT64_MAX;
  // Unchanged, and no time to count: nothing to tell (an event sent on a quiet bus).
  if (gBridge.watching && !timed && !gBridge.watchingTime && write == gBridge.watchingWrite) {
    return;
  }
  double seconds = -1;
  if (timed) {
    seconds = (static_cast<double>(until) - MonotonicMicroseconds()) / 1e6;
    seconds = std::max(seconds, 0.0);
  }
  gBridge.watching = true;
  gBridge.watchingWrite = write;
  gBridge.watchingTime = timed;
  gBridge.host->Watch(gSd->sd_bus_get_fd(gBridge.bus), write, seconds, &Serve);
}

// Handles what the bus has sent, then tells the host what to wait for. A burst of questions is
// answered in one go, but not for ever: what is left is handled from the loop at once.
void Serve() {
  if (gBridge.bus == nullptr || gBridge.serving) return;
  gBridge.serving = true;
  constexpr int kRounds = 64;
  int result = 0;
  for (int round = 0; round < kRounds; ++round) {
    result = gSd->sd_bus_process(gBridge.bus, nullptr);
    if (result <= 0) break;
  }
  gBridge.serving = false;
  if (result < 0) {
    Disconnect();
    return;
  }
  if (!gBridge.registered && gSd->sd_bus_is_ready(gBridge.bus) > 0) Register();
  gBridge.watching = false;  // told afresh
  Rearm();
}

}  // namespace

bool Join(Host& host, const std::string& address) {
  gSd = Load();
  if (gSd == nullptr || gBridge.bus != nullptr) return false;
  const Library& sd = *gSd;
  sd_bus* bus = nullptr;
  if (sd.sd_bus_new(&bus) < 0) return false;
  // A client of the bus, greeted by Hello; sd_bus_start connects without waiting for anything.
  if (sd.sd_bus_set_address(bus, address.c_str()) < 0 || sd.sd_bus_set_bus_client(bus, 1) < 0 ||
      sd.sd_bus_add_fallback(bus, nullptr, std::string(kPrefix).c_str(), &OnCall, nullptr) < 0 ||
      sd.sd_bus_add_object(bus, nullptr, "/org/a11y/atspi/cache", &OnCacheCall, nullptr) < 0 ||
      sd.sd_bus_start(bus) < 0) {
    sd.sd_bus_unref(bus);
    return false;
  }
  gBridge.host = &host;
  gBridge.bus = bus;
  // The windows shown before the bridge came.
  for (const ui::Window* window : LiveWindows()) {
    if (window->Shown()) OpenWindow(window, nullptr);
  }
  SetAccessibleListener(&gListener);
  Serve();
  return true;
}

void AlertShown(Alert& alert) {
  if (gBridge.bus == nullptr) return;
  OpenWindow(nullptr, &alert);
  if (alert.Active()) Activation(*gBridge.windows.back(), true);
}

// The box goes from the bridge at once: its objects turn defunct before its window is freed.
void AlertClosed(Alert& alert) {
  for (const auto& entry : gBridge.windows) {
    if (entry->alert != &alert) continue;
    if (alert.Active()) Activation(*entry, false);
    CloseWindow(*entry);
    return;
  }
}

}  // namespace ui::linux::atspi
