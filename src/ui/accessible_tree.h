// What a screen reader finds in a window, derived from the model's state alone: roles, names in
// the language in force, values, states, places and actions. Every accessibility bridge (MSAA on
// Windows, AT-SPI on Linux) answers from this tree and only translates it into its system's
// terms; windows never include this header.
#pragma once

#include <chrono>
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
  // The window: its title without surrounding blanks; without one, the first text in reading
  // order (the about box's title line) unless the window's one text is its value (the sticker),
  // which leaves it empty: a bridge names that window by the program's name as its system knows it.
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

// What a screen reader is told: one stream from the model, whatever made the change (the
// program, the user in a native control, a window shown, closed or activated, the focus moving).
// Each bridge translates it into its system's events and answers every query live from the tree.
struct AccessibleChange {
  enum class What : std::uint8_t {
    None,         // nothing a screen reader hears
    Name,         // node's name
    Value,        // node's value (node 0: the window's value text, at most once a minute)
    Pressed,      // a button of images held down or let go
    Checked,      // a check box ticked or cleared, an option button chosen or left
    Hot,          // a link lit under the mouse or put out
    Focus,        // the keyboard focus moved from node `from` to node `node` (-1: none)
    Parts,        // the window's parts came, went or moved: a bridge reads them all again
    Shown,        // the window appeared
    Closed,       // the window went
    Activated,    // the window became the active one
    Deactivated,  // another window, or none of the program's, became active
  };
  What what = What::None;
  int node = -1;     // the node that changed; 0 for the window itself
  int from = -1;     // Focus: the node that had the focus, -1 for none
  int control = -1;  // the control the change was reported of; -1 for the window
  friend bool operator==(const AccessibleChange&, const AccessibleChange&) = default;
};

// The node and kind of change that control `id` changing in `what` means for a screen reader,
// found in the window as it stands after the change. A change no reader hears (a place, a colour,
// a timer) is None. `from` is the control that had the focus before a focus change.
AccessibleChange AccessibleChangeOf(const Window& window, int id, Property what, int from = -1);

// The one listener of the stream (a bridge, or the headless backend's recorder). While it is not
// listening (no screen reader asked for events), the model works out nothing of a control's
// change: it costs the one call to Listening(). Windows shown, closed and activated are told
// always (they are rare, and a bridge keeps its windows' objects by them).
class AccessibleListener {
 public:
  virtual ~AccessibleListener() = default;
  virtual bool Listening() const = 0;
  virtual void Heard(const Window& window, const AccessibleChange& change) = 0;
};
// Installs `listener` (nullptr: none); the caller keeps it alive while it is installed.
void SetAccessibleListener(AccessibleListener* listener);

// The window's value text (the sticker's countdown) is told on its own at most once in this
// long: a reader hears it whenever it asks, and the countdown does not flood its speech.
inline constexpr std::chrono::seconds kValueInterval{60};

namespace accessible {
// What the model tells the stream; only for a window that is shown and not closed. Control `id`
// changed in `what` (`from`: the control that had the focus before a focus change).
void ControlChanged(const Window& window, int id, Property what, int from = -1);
// The window appeared or went.
void Shown(const Window& window);
void Closed(const Window& window);
// The window is freed without closing (the end of a run): nothing is told.
void Forget(const Window& window);
// A backend tells whether its native window is the active one; the model tells a change only.
void Active(const Window& window, bool active);
}  // namespace accessible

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
