// The accessible tree, derived from the model: which images make one button, the window's value
// label, the links, the reading order, and what a change or an action means for a screen reader.
#include "ui/accessible_tree.h"

#include <algorithm>
#include <string_view>

namespace ui {
namespace {

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A caption as read aloud: the '&' that marks the access key goes, "&&" stands for '&'.
std::string WithoutAccessKey(std::string_view caption) {
  std::string text;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    text += caption[i];
  }
  return std::string(Trimmed(text));
}

// A web address ("https://…", "mailto:…") or an e-mail address, as one word.
bool IsAddress(std::string_view text) {
  if (text.empty() || text.find_first_of(" \t") != std::string_view::npos) return false;
  if (text.find("://") != std::string_view::npos || text.starts_with("mailto:")) return true;
  const std::size_t at = text.find('@');
  return at != std::string_view::npos && at > 0 && text.find('.', at) != std::string_view::npos;
}

// The frames around `id` show (the control itself may be hidden).
bool FramesShowing(const Window& window, int id) {
  const int container = StateOf(window, id).design->container;
  return container < 0 || Showing(window, container);
}

bool IsButtonImage(const Window& window, int id) {
  const ControlState& state = StateOf(window, id);
  return state.design->kind == Kind::Image && !state.tooltip.empty() && FramesShowing(window, id);
}

// Images at one place with one tooltip make one button.
bool SameButton(const Window& window, int a, int b) {
  return AbsolutePlace(window, a) == AbsolutePlace(window, b) &&
         StateOf(window, a).tooltip == StateOf(window, b).tooltip;
}

// A button is pressed while its images show otherwise than at rest: none of them, so that the
// sunken picture beneath shows (the sticker's buttons), or one hidden at rest, a pressed picture
// over the raised one (the about box's exit button).
bool Pressed(const Window& window, int button) {
  bool raised = false;
  for (int id = 0; id < ControlCount(window); ++id) {
    if (!IsButtonImage(window, id) || !SameButton(window, button, id) || !Showing(window, id)) {
      continue;
    }
    if (!StateOf(window, id).design->visible) return true;
    raised = true;
  }
  return !raised;
}

bool IsNativeControl(Kind kind) {
  return kind == Kind::PushButton || kind == Kind::CheckBox || kind == Kind::OptionButton ||
         kind == Kind::ComboBox;
}

// The node of control `id` with its role; its texts, states and action follow from the role.
AccessibleNode NodeOf(const Window& window, int id, AccessibleRole role) {
  const ControlState& state = StateOf(window, id);
  AccessibleNode node;
  node.role = role;
  node.control = id;
  node.bounds = AbsolutePlace(window, id);
  node.focused = FocusOf(window) == id;
  node.focusable = (IsNativeControl(state.design->kind) || state.design->kind == Kind::Image) &&
                   state.design->tabIndex >= 0;
  switch (role) {
    case AccessibleRole::Window:
      break;
    case AccessibleRole::PushButton:
      node.action = AccessibleAction::Press;
      if (state.design->kind == Kind::Image) {
        node.name = Trimmed(state.tooltip);
        node.pressed = Pressed(window, id);
      } else {
        node.name = WithoutAccessKey(state.caption);
      }
      break;
    case AccessibleRole::Link:
      node.name = Trimmed(state.caption);
      node.value = node.name;
      node.hot = state.bold;  // the lit address
      node.action = AccessibleAction::Open;
      break;
    case AccessibleRole::Text:
      node.name = Trimmed(state.caption);
      break;
    case AccessibleRole::CheckBox:
    case AccessibleRole::RadioButton:
      node.name = WithoutAccessKey(state.caption);
      node.checked = state.value != 0;
      node.action =
          role == AccessibleRole::CheckBox ? AccessibleAction::Toggle : AccessibleAction::Select;
      break;
    case AccessibleRole::ComboBox:
      node.name = Trimmed(state.accessibleName);
      if (state.listIndex >= 0) node.value = state.items[static_cast<std::size_t>(state.listIndex)];
      break;
  }
  return node;
}

// The role of control `id` as a part of its window; Window for one that is no part of it.
AccessibleRole RoleOf(const Window& window, int id, int valueLabel) {
  const ControlState& state = StateOf(window, id);
  switch (state.design->kind) {
    case Kind::Label: {
      const std::string_view text = Trimmed(state.caption);
      if (id == valueLabel || text.empty() || !Showing(window, id)) break;
      return IsAddress(text) ? AccessibleRole::Link : AccessibleRole::Text;
    }
    case Kind::PushButton:
      if (Showing(window, id)) return AccessibleRole::PushButton;
      break;
    case Kind::CheckBox:
      if (Showing(window, id)) return AccessibleRole::CheckBox;
      break;
    case Kind::OptionButton:
      if (Showing(window, id)) return AccessibleRole::RadioButton;
      break;
    case Kind::ComboBox:
      if (Showing(window, id)) return AccessibleRole::ComboBox;
      break;
    case Kind::Image:  // buttons of images are gathered apart
    case Kind::Frame:
    case Kind::Timer:
      break;
  }
  return AccessibleRole::Window;
}

// A stable sort by insertion, for the few parts of a window: std::stable_sort's merging would
// cost the Windows program some 2 KB of its size.
template <class Before>
void SortStably(std::vector<int>::iterator first, std::vector<int>::iterator last, Before before) {
  for (auto next = first; next != last; ++next) {
    for (auto at = next; at != first && before(*at, *(at - 1)); --at) std::iter_swap(at, at - 1);
  }
}

// The parts of `tree` (from node 1) in reading order. The sort moves node numbers, not nodes.
void SortInReadingOrder(AccessibleTree& tree) {
  std::vector<int> order;
  for (int node = 1; node < static_cast<int>(tree.size()); ++node) order.push_back(node);
  auto bounds = [&tree](int node) -> const Area& {
    return tree[static_cast<std::size_t>(node)].bounds;
  };
  // One comparison for both sorts, by the top edge or by the left one, so that the sort is in
  // the program once.
  bool byLeft = false;
  auto before = [&](int a, int b) {
    return byLeft ? bounds(a).left < bounds(b).left : bounds(a).top < bounds(b).top;
  };
  SortStably(order.begin(), order.end(), before);
  byLeft = true;
  for (auto line = order.begin(); line != order.end();) {
    const Twips top = bounds(*line).top;
    Twips bottom = bounds(*line).Bottom();
    auto end = line + 1;
    for (; end != order.end(); ++end) {
      const Area& next = bounds(*end);
      const Twips shared = std::min(bottom, next.Bottom()) - std::max(top, next.top);
      if (2 * shared < std::min(bottom - top, next.height)) break;
      bottom = std::max(bottom, next.Bottom());
    }
    SortStably(line, end, before);
    line = end;
  }
  AccessibleTree sorted;
  sorted.reserve(tree.size());
  sorted.push_back(std::move(tree.front()));
  for (int node : order) sorted.push_back(std::move(tree[static_cast<std::size_t>(node)]));
  tree = std::move(sorted);
}

}  // namespace

int ValueLabel(const Window& window) {
  if (!Trimmed(window.Caption()).empty()) return -1;
  int found = -1;
  for (int id = 0; id < ControlCount(window); ++id) {
    const ControlState& state = StateOf(window, id);
    if (state.design->kind != Kind::Label || Trimmed(state.caption).empty() ||
        !Showing(window, id)) {
      continue;
    }
    if (found >= 0) return -1;
    found = id;
  }
  return found;
}

AccessibleTree BuildAccessibleTree(const Window& window) {
  AccessibleTree tree(1);
  AccessibleNode& self = tree.front();
  self.name = Trimmed(window.Caption());
  self.bounds = Area{0, 0, window.Width(), window.Height()};
  const int valueLabel = ValueLabel(window);
  if (valueLabel >= 0) self.value = StateOf(window, valueLabel).caption;
  for (int id = 0; id < ControlCount(window); ++id) {
    if (IsButtonImage(window, id)) {
      const bool known = std::any_of(tree.begin() + 1, tree.end(), [&](const AccessibleNode& n) {
        return n.role == AccessibleRole::PushButton && SameButton(window, n.control, id);
      });
      if (!known) tree.push_back(NodeOf(window, id, AccessibleRole::PushButton));
      continue;
    }
    const AccessibleRole role = RoleOf(window, id, valueLabel);
    if (role != AccessibleRole::Window) tree.push_back(NodeOf(window, id, role));
  }
  SortInReadingOrder(tree);
  if (tree.front().name.empty() && valueLabel < 0) {
    const auto text = std::find_if(tree.begin() + 1, tree.end(), [](const AccessibleNode& n) {
      return n.role == AccessibleRole::Text;
    });
    if (text != tree.end()) tree.front().name = text->name;
  }
  return tree;
}

namespace {

// The node that control `id` is, or that it is one of the images of; -1 for none.
int NodeOfControl(const Window& window, const AccessibleTree& tree, int id) {
  if (id < 0) return -1;
  const bool image = StateOf(window, id).design->kind == Kind::Image;
  const Area place = AbsolutePlace(window, id);
  for (int node = 1; node < static_cast<int>(tree.size()); ++node) {
    const AccessibleNode& n = tree[static_cast<std::size_t>(node)];
    if (n.control == id || (image && n.role == AccessibleRole::PushButton &&
                            AbsolutePlace(window, n.control) == place)) {
      return node;
    }
  }
  return -1;
}

}  // namespace

AccessibleChange AccessibleChangeOf(const Window& window, int id, Property what, int from) {
  using What = AccessibleChange::What;
  if (what == Property::Focus) {
    const AccessibleTree tree = BuildAccessibleTree(window);
    const int node = NodeOfControl(window, tree, id);
    const int had = NodeOfControl(window, tree, from);
    if (node == had) return {};
    return {What::Focus, node, had, id};
  }
  const ControlDesign& design = *StateOf(window, id).design;
  What change = What::None;
  switch (what) {
    case Property::Caption:
      if (design.kind == Kind::Label && id == ValueLabel(window)) return {What::Value, 0, -1, id};
      change = What::Name;
      break;
    case Property::Tooltip:
    case Property::AccessibleName:
      change = What::Name;
      break;
    case Property::Items:
    case Property::ListIndex:
      change = What::Value;
      break;
    case Property::Visible:
      // A button's image hidden or shown: the button pressed or released; an image without a
      // tooltip is no part. Anything else that shows or hides is a part that comes or goes.
      if (design.kind == Kind::Image) {
        if (StateOf(window, id).tooltip.empty()) return {};
        change = What::Pressed;
        break;
      }
      return {What::Parts, 0, -1, id};
    case Property::Bold:
      change = What::Hot;
      break;
    case Property::Value:
      change = What::Checked;
      break;
    case Property::Focus:  // told above
    case Property::Place:
    case Property::ForeColor:
    case Property::Picture:
    case Property::TimerEnabled:
      return {};
  }
  const AccessibleTree tree = BuildAccessibleTree(window);
  const int node = NodeOfControl(window, tree, id);
  if (node < 0) {
    // A label that lost its text or gained one comes or goes.
    if (change == What::Name && design.kind == Kind::Label && FramesShowing(window, id)) {
      return {What::Parts, 0, -1, id};
    }
    return {};
  }
  if (change == What::Hot && tree[static_cast<std::size_t>(node)].role != AccessibleRole::Link) {
    return {};
  }
  return {change, node, -1, id};
}

// --- the stream ---------------------------------------------------------------------------------

namespace {

AccessibleListener* gListener = nullptr;

// Windows shown, closed and activated are told whether or not a reader listens: they are rare,
// and a bridge keeps its windows' objects by them. A control's change is worked out and told only
// while one listens.
//
// What the stream keeps of a shown window: when its value was last told, and whether it is the
// active one.
struct Heard {
  const Window* window;
  LocalMoment told;
  bool active = false;
};
std::vector<Heard> gHeard;

Heard* HeardOf(const Window& window) {
  for (Heard& heard : gHeard) {
    if (heard.window == &window) return &heard;
  }
  return nullptr;
}

// The window's value counts as told at `now`.
void Told(const Window& window, LocalMoment now) {
  if (Heard* heard = HeardOf(window)) {
    heard->told = now;
  } else {
    gHeard.push_back({&window, now});
  }
}

bool Listening(const Window& window) {
  return gListener != nullptr && window.Shown() && !window.Closed() && gListener->Listening();
}

void Tell(const Window& window, const AccessibleChange& change) {
  if (change.what != AccessibleChange::What::None) gListener->Heard(window, change);
}

}  // namespace

void SetAccessibleListener(AccessibleListener* listener) {
  gListener = listener;
  gHeard.clear();
  if (listener == nullptr) return;
  // A listener that comes while windows are shown (a bridge that joins a bus found late) reads
  // them as they are: their values count as told, and their activation is told as it changes.
  const LocalMoment now = TheBackend().Now();
  for (const Window* window : LiveWindows()) {
    if (window->Shown() && !window->Closed()) gHeard.push_back({window, now});
  }
}

namespace accessible {

void ControlChanged(const Window& window, int id, Property what, int from) {
  if (!Listening(window)) return;
  const AccessibleChange change = AccessibleChangeOf(window, id, what, from);
  if (change.what == AccessibleChange::What::Value && change.node == 0) {
    // The countdown: told on its own once a minute at most (a clock set back counts as a minute).
    const Heard* heard = HeardOf(window);
    const LocalMoment now = TheBackend().Now();
    if (heard != nullptr && now >= heard->told && now - heard->told < kValueInterval) return;
    Told(window, now);
  }
  Tell(window, change);
}

void Shown(const Window& window) {
  if (gListener == nullptr) return;
  // The reader reads the window as it appears: its value counts as told.
  Told(window, TheBackend().Now());
  Tell(window, {AccessibleChange::What::Shown, 0});
}

void Closed(const Window& window) {
  Heard* heard = HeardOf(window);
  const bool active = heard != nullptr && heard->active;
  std::erase_if(gHeard, [&window](const Heard& h) { return h.window == &window; });
  if (gListener == nullptr || heard == nullptr) return;
  if (active) Tell(window, {AccessibleChange::What::Deactivated, 0});
  Tell(window, {AccessibleChange::What::Closed, 0});
}

void Forget(const Window& window) {
  std::erase_if(gHeard, [&window](const Heard& h) { return h.window == &window; });
}

void Active(const Window& window, bool active) {
  Heard* heard = HeardOf(window);
  if (heard == nullptr || heard->active == active || window.Closed()) return;
  heard->active = active;
  Tell(window,
       {active ? AccessibleChange::What::Activated : AccessibleChange::What::Deactivated, 0});
}

}  // namespace accessible

void PerformAccessibleAction(Window& window, const AccessibleNode& node, int hit) {
  if (node.control < 0) return;
  const Kind kind = StateOf(window, node.control).design->kind;
  switch (node.action) {
    case AccessibleAction::None:
      return;
    case AccessibleAction::Press:
    case AccessibleAction::Open:
      if (kind == Kind::PushButton) {
        input::Click(window, node.control);
      } else if (const int clicked = ClickOf(window, hit, hit); clicked >= 0) {
        input::Click(window, clicked);
      }
      return;
    case AccessibleAction::Toggle:
      input::SetCheck(window, node.control, StateOf(window, node.control).value != 0 ? 0 : 1);
      return;
    case AccessibleAction::Select:
      input::ChooseOption(window, node.control);
      return;
  }
}

}  // namespace ui
