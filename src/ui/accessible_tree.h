// What a screen reader finds in a window, derived from the model's state alone: roles, names in
// the language in force, values, states, places and actions. Every accessibility bridge (MSAA on
// Windows, ATK/AT-SPI on Linux) answers from this tree and only translates it into its system's
// terms; windows never include this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/backend.h"

namespace ui {

enum class AccessibleRole : std::uint8_t {
  Window,       // the window itself, node 0
  PushButton,   // images at one place with one tooltip, or a native push button
  Link,         // a showing label whose text is an address (a web or e-mail address)
  Text,         // any other showing label with text
  CheckBox,     // a native check box
  RadioButton,  // one button of an option-button array
  ComboBox,     // a drop-down list
};

// What activating a node does, as a person's input would.
enum class AccessibleAction : std::uint8_t {
  None,    // nothing: the window, texts, drop-down lists (which the system's own list opens)
  Press,   // a push button: clicked
  Open,    // a link: clicked, which hands its address to the system's opener
  Toggle,  // a check box: ticked or cleared
  Select,  // an option button: chosen
};

// One node of a window's tree. Node 0 is the window, the others its parts.
struct AccessibleNode {
  AccessibleRole role = AccessibleRole::Window;
  // The control the node is read from: for a button of images the first of them in the design's
  // rows; -1 for the window.
  int control = -1;
  // The window: its title without surrounding blanks, empty for a window without one (the
  // sticker, the about box), which a bridge names by the program's name as its system knows it.
  // A button of images: its tooltip; a label: its text; a native control: its caption without the
  // access key's '&'; a drop-down list: its accessible name. All without surrounding blanks.
  std::string name;
  // The window: the text of its one label when it has no title and shows one text only (the
  // sticker's remaining time), as it stands; empty otherwise. A link: its address. A drop-down
  // list: the item it shows, empty for none. Empty for the rest.
  std::string value;
  // The control's place in the window's client area in twips (the window: the client area). A
  // label that takes the size of its text lies where the backend measures that text: a bridge
  // asks its scene for that box.
  Area bounds;
  bool pressed = false;    // a button of images held down: its raised pictures hidden
  bool checked = false;    // a ticked check box, a chosen option button
  bool focused = false;    // the control has the keyboard focus
  bool focusable = false;  // the control takes the keyboard focus (it is in the tab order)
  bool hot = false;        // a link lit under the mouse
  AccessibleAction action = AccessibleAction::None;
  friend bool operator==(const AccessibleNode&, const AccessibleNode&) = default;
};

// A window's nodes: the window first, then its parts in reading order (lines from the top, each
// from the left: a part that shares at least half of its height, or of the line's, with a line
// is on that line). A node's id is its index; a bridge's child n is node n.
using AccessibleTree = std::vector<AccessibleNode>;

// The tree of `window` as it stands now. Built afresh on each call: a bridge builds it when a
// screen reader asks, never on a refresh that nobody hears.
AccessibleTree BuildAccessibleTree(const Window& window);

// The label whose text is the window's value (node 0's value): the one showing label with text
// of a window without a title; -1 for a window with a title or with more or fewer texts.
int ValueLabel(const Window& window);

// What a screen reader is told after the model reported control `id` changed in `what` (the
// peer's ControlChanged): which node changed in what. The model reports only real changes (a
// text, a visibility, a weight, a selection set to what it was is not reported), so neither is
// this. The window's value (the sticker's text every second) is found without building the tree.
// What the user does in a native control (a tick, a choice) is the toolkit's own change, which
// the model records without reporting it back: a bridge hears that from its toolkit.
struct AccessibleChange {
  enum class What : std::uint8_t {
    None,   // nothing a screen reader hears
    Name,   // node's name
    Value,  // node's value (node 0: the window's value text)
    State,  // node's pressed, checked, focused or lit state
  };
  What what = What::None;
  int node = -1;
  friend bool operator==(const AccessibleChange&, const AccessibleChange&) = default;
};
AccessibleChange AccessibleChangeOf(const Window& window, int id, Property what);

// The part under a point: of the nodes whose box, as the backend draws it, holds the point
// (`holds(node)`), the one read from the uppermost control; 0 (the window) for none.
template <class Holds>
int AccessibleNodeAt(const AccessibleTree& tree, Holds holds) {
  int hit = 0;
  for (int node = 1; node < static_cast<int>(tree.size()); ++node) {
    const int control = tree[static_cast<std::size_t>(node)].control;
    if (holds(node) && (hit == 0 || control < tree[static_cast<std::size_t>(hit)].control)) {
      hit = node;
    }
  }
  return hit;
}

// Carries out `node`'s action as the user's input would, on a window that takes input. A button
// of images and a link are clicked in the middle of their box, so the click lands on whatever
// lies on top there (a pressed button's on its sunken picture): `hit` is the windowless control
// under that point in the backend's geometry (ui::ControlAt), -1 for none. A native push button
// is clicked, a check box toggled, an option button chosen; other nodes have no action. The action
// may close the window and free it: the caller touches nothing of it afterwards.
void PerformAccessibleAction(Window& window, const AccessibleNode& node, int hit);

}  // namespace ui
