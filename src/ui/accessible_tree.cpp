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

// A button is pressed while none of its images shows: the sunken picture beneath them does.
bool Pressed(const Window& window, int button) {
  for (int id = 0; id < ControlCount(window); ++id) {
    if (IsButtonImage(window, id) && SameButton(window, button, id) && Showing(window, id)) {
      return false;
    }
  }
  return true;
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
  node.focusable = IsNativeControl(state.design->kind) && state.design->tabIndex >= 0;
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
  return tree;
}

AccessibleChange AccessibleChangeOf(const Window& window, int id, Property what) {
  using What = AccessibleChange::What;
  const ControlDesign& design = *StateOf(window, id).design;
  What change = What::None;
  switch (what) {
    case Property::Caption:
      if (design.kind == Kind::Label && id == ValueLabel(window)) return {What::Value, 0};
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
    case Property::Visible:  // a button pressed or released
    case Property::Bold:     // a link lit or put out
    case Property::Value:
    case Property::Focus:
      change = What::State;
      break;
    case Property::Place:
    case Property::ForeColor:
    case Property::Picture:
    case Property::TimerEnabled:
      return {};
  }
  // The node that the control is, or that it is one of the images of.
  const AccessibleTree tree = BuildAccessibleTree(window);
  const Area place = AbsolutePlace(window, id);
  for (int node = 1; node < static_cast<int>(tree.size()); ++node) {
    const AccessibleNode& n = tree[static_cast<std::size_t>(node)];
    if (n.control == id || (n.role == AccessibleRole::PushButton && design.kind == Kind::Image &&
                            AbsolutePlace(window, n.control) == place)) {
      return {change, node};
    }
  }
  return {};
}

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
