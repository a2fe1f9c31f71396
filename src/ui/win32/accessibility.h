// What a screen reader finds in a window (Microsoft Active Accessibility, which UI Automation
// reads through its bridge): the windowless controls as the children of the window's client
// object, read from the model's accessible tree, and events when they change. Windows
// with common controls keep the system's own client object, which lists those controls; a
// drop-down list is the system's object too, named by the model's accessible name.
#pragma once

#include <string>

#include "ui/accessible_tree.h"
#include "ui/backend.h"
#include "ui/win32/system_headers.h"

namespace ui::win32 {

class Scene;
class NativeControls;
class ClientObject;

// The accessible side of one native window, made with it and disconnected when it goes.
//
// The client object answers from the model's accessible tree (ui/accessible_tree.h): child n is
// node n, in reading order, with the node's role, name, value, states and action; its place and
// the hit test are the scene's boxes, and the default action is a click at the middle of the box.
// The client itself is named by the window's title or, without one, by the program's name (the
// title of the hidden owner window). Nothing here takes the focus or adds a key.
//
// A drop-down list's client object is the system's, except that it is a combo box whose name is
// the list's accessible name in the model (while it has one) and whose value is the item it
// shows.
class Accessibility {
 public:
  Accessibility(HWND hwnd, ui::Window& window, Scene& scene, const NativeControls& controls);
  ~Accessibility();
  Accessibility(const Accessibility&) = delete;
  Accessibility& operator=(const Accessibility&) = delete;

  // The answer to WM_GETOBJECT: the client object for OBJID_CLIENT, made on the first request
  // and the same object afterwards; 0 for every other request and for a window with common
  // controls, which the default handling then answers.
  LRESULT Answer(WPARAM wParam, LPARAM lParam);
  // Installs the bridge as the listener of the model's stream of what a screen reader is told:
  // each change becomes the event a screen reader follows (a value, a child's name or state, the
  // parts read again), raised only while some reader hooks those events. Windows shown, closed
  // and activated, and the focus among common controls, the system tells itself.
  static void Listen();
  // The window is closing: from now on every call on a client object still held by a screen
  // reader fails with RPC_E_DISCONNECTED and touches nothing of the window; a list's object held
  // longer is the system's alone.
  void Disconnect();
  // The accessible name (`name`) or the shown item of drop-down list `list` in the model; empty
  // for none and once its window has closed.
  static std::string ListText(HWND list, bool name);

 private:
  static LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
  // The answer to WM_GETOBJECT sent to a drop-down list; 0 leaves it to the list.
  LRESULT AnswerList(HWND list, WPARAM wParam, LPARAM lParam);

  friend class StreamListener;
  // The event of one change told by the model's stream.
  void Tell(const AccessibleChange& change);

  HWND hwnd_;
  ui::Window& window_;
  Scene& scene_;
  const NativeControls& controls_;
  bool served_;                     // the window has no common controls: its client is ours
  ClientObject* client_ = nullptr;  // one reference held while connected
};

}  // namespace ui::win32
