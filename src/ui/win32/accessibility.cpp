// The client object of a window's windowless controls, the one IAccessible the program makes
// (the window's other parts are the system's standard objects, to which it hands what it does
// not answer itself), and the events that tell screen readers what changed. The accessibility
// library is loaded when a screen reader first asks, so a sticker nobody reads does not carry it.
#include "ui/win32/accessibility.h"

// system_headers.h first: the COM headers need windows.h.
#include <ole2.h>
#include <oleacc.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/accessible_tree.h"
#include "ui/win32/backend.h"
#include "ui/win32/controls.h"
#include "ui/win32/libraries.h"
#include "ui/win32/scene.h"
#include "ui/win32/utf16.h"

namespace ui::win32 {
namespace {

// --- the libraries, on first use ---------------------------------------------------------------

// The accessibility library and the automation library's strings, with COM started for the
// objects handed out through it.
struct Libraries {
  Libraries() { StartCom(); }
  decltype(&::CreateStdAccessibleObject) createStandard =
      SystemFunction<decltype(&::CreateStdAccessibleObject)>(L"oleacc.dll",
                                                             "CreateStdAccessibleObject");
  decltype(&::LresultFromObject) lresultFromObject =
      SystemFunction<decltype(&::LresultFromObject)>(L"oleacc.dll", "LresultFromObject");
  // Texts handed to a screen reader are the automation library's strings: COM frees them.
  decltype(&::SysAllocStringLen) allocString =
      SystemFunction<decltype(&::SysAllocStringLen)>(L"oleaut32.dll", "SysAllocStringLen");
  bool Usable() const {
    return createStandard != nullptr && lresultFromObject != nullptr && allocString != nullptr;
  }
};

const Libraries& Library() {
  static const Libraries libraries;
  return libraries;
}

// The verbs of the system's own buttons and links.
constexpr std::string_view kPressVerb = "Press";
constexpr std::string_view kJumpVerb = "Jump";
constexpr std::string_view kCheckVerb = "Check";
constexpr std::string_view kUncheckVerb = "Uncheck";

// The system's state flags for a node's states.
long StateFlags(const AccessibleNode& node) {
  long flags = 0;
  if (node.pressed) flags |= STATE_SYSTEM_PRESSED;
  if (node.checked) flags |= STATE_SYSTEM_CHECKED;
  if (node.focusable) flags |= STATE_SYSTEM_FOCUSABLE;
  if (node.focused) flags |= STATE_SYSTEM_FOCUSED;
  if (node.role == AccessibleRole::Link) flags |= STATE_SYSTEM_LINKED;
  if (node.hot) flags |= STATE_SYSTEM_HOTTRACKED;  // the lit address
  if (node.role == AccessibleRole::Text) flags |= STATE_SYSTEM_READONLY;
  return flags;
}

// The system's role for a node's.
long RoleOf(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::Window:
      return ROLE_SYSTEM_CLIENT;
    case AccessibleRole::PushButton:
      return ROLE_SYSTEM_PUSHBUTTON;
    case AccessibleRole::Link:
      return ROLE_SYSTEM_LINK;
    case AccessibleRole::Text:
      return ROLE_SYSTEM_STATICTEXT;
    case AccessibleRole::CheckBox:
      return ROLE_SYSTEM_CHECKBUTTON;
    case AccessibleRole::RadioButton:
      return ROLE_SYSTEM_RADIOBUTTON;
    case AccessibleRole::ComboBox:
      return ROLE_SYSTEM_COMBOBOX;
  }
  return ROLE_SYSTEM_CLIENT;
}

bool HasCommonControls(const ui::Window& window) {
  for (int id = 0; id < ControlCount(window); ++id) {
    Kind kind = StateOf(window, id).design->kind;
    if (kind != Kind::Timer && !IsWindowless(kind)) return true;
  }
  return false;
}

BSTR MakeBstr(std::string_view text) {
  std::wstring wide = Widen(text);
  return Library().allocString(wide.data(), static_cast<UINT>(wide.size()));
}

HRESULT ReturnText(std::string_view text, BSTR* out) {
  *out = MakeBstr(text);
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

void Clear(VARIANT* out) {
  out->vt = VT_EMPTY;
}

void SetChild(VARIANT* out, long child) {
  out->vt = VT_I4;
  out->lVal = child;
}

// Nothing is sent while nobody listens: the sticker's text changes every second.
void Notify(DWORD event, HWND hwnd, LONG child) {
  if (::IsWinEventHookInstalled(event)) ::NotifyWinEvent(event, hwnd, OBJID_CLIENT, child);
}

// A COM method must not throw; the only exception the reading code can meet is a failed
// allocation.
template <class Body>
HRESULT Answered(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

// What both accessible objects share: the count of their references, and an IDispatch that is
// reached through its vtable only.
class CountedAccessible : public IAccessible {
 public:
  CountedAccessible() = default;
  CountedAccessible(const CountedAccessible&) = delete;
  CountedAccessible& operator=(const CountedAccessible&) = delete;
  virtual ~CountedAccessible() = default;

  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(::InterlockedIncrement(&references_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = ::InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

 private:
  LONG references_ = 1;
};

// The client object. Every call comes on the window's thread (the program's single-threaded
// apartment), from the screen reader through COM's marshalling.
class ClientObject final : public CountedAccessible, public IOleWindow {
 public:
  ClientObject(HWND hwnd, ui::Window& window, Scene& scene)
      : hwnd_(hwnd), window_(&window), scene_(&scene) {
    if (FAILED(Library().createStandard(hwnd, OBJID_CLIENT, __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&standard_)))) {
      standard_ = nullptr;
    }
  }
  ClientObject(const ClientObject&) = delete;
  ClientObject& operator=(const ClientObject&) = delete;

  // Lets go of the window and of the screen readers' connections to this object.
  void Disconnect() {
    window_ = nullptr;
    scene_ = nullptr;
    if (standard_ != nullptr) standard_->Release();
    standard_ = nullptr;
    DisconnectObject(static_cast<IAccessible*>(this));
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
    } else if (iid == __uuidof(IOleWindow)) {
      *out = static_cast<IOleWindow*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // One count for both interfaces.
  ULONG STDMETHODCALLTYPE AddRef() override { return CountedAccessible::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return CountedAccessible::Release(); }

  // IOleWindow
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* out) override {
    if (out == nullptr) return E_POINTER;
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    *out = hwnd_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (parent == nullptr) return E_POINTER;
    *parent = nullptr;
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    return standard_ != nullptr ? standard_->get_accParent(parent) : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (count == nullptr) return E_POINTER;
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    return Answered([&] {
      *count = static_cast<long>(BuildAccessibleTree(*window_).size()) - 1;
      return S_OK;
    });
  }

  // The children are simple elements: the client object answers for them.
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return ForChild(child, [](const AccessibleTree&, const Target& target) {
      return target.node != nullptr ? S_FALSE : E_INVALIDARG;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    return ForChild(child, [&](const AccessibleTree& tree, const Target& target) {
      if (target.node == nullptr) return WindowName(tree.front(), name);
      return ReturnText(target.node->name, name);
    });
  }

  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return ForChild(child, [&](const AccessibleTree& tree, const Target& target) {
      if (target.node == nullptr) {
        if (!tree.front().value.empty()) return ReturnText(tree.front().value, value);
        return standard_ != nullptr ? standard_->get_accValue(child, value) : DISP_E_MEMBERNOTFOUND;
      }
      // A link's value is its address.
      if (target.node->role != AccessibleRole::Link) return DISP_E_MEMBERNOTFOUND;
      return ReturnText(target.node->value, value);
    });
  }

  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return StandardOrNothing(child, description, &IAccessible::get_accDescription);
  }

  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (role == nullptr) return E_POINTER;
    Clear(role);
    return ForChild(child, [&](const AccessibleTree&, const Target& target) {
      SetChild(role, RoleOf(target.node != nullptr ? target.node->role : AccessibleRole::Window));
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (state == nullptr) return E_POINTER;
    Clear(state);
    return ForChild(child, [&](const AccessibleTree&, const Target& target) {
      if (target.node == nullptr) {
        // The window takes no keyboard focus of its own (its controls are windowless): it is
        // never reported focused, so that a reader does not speak its value as a focused one.
        if (standard_ == nullptr) {
          SetChild(state, 0);
          return S_OK;
        }
        const HRESULT result = standard_->get_accState(child, state);
        if (SUCCEEDED(result) && state->vt == VT_I4) {
          state->lVal &= ~static_cast<LONG>(STATE_SYSTEM_FOCUSED | STATE_SYSTEM_FOCUSABLE);
        }
        return result;
      }
      long flags = 0;
      // A window that takes no input (another is modal) takes no click either.
      if (!::IsWindowEnabled(hwnd_)) flags |= STATE_SYSTEM_UNAVAILABLE;
      if (!::IsWindowVisible(hwnd_)) flags |= STATE_SYSTEM_INVISIBLE;
      SetChild(state, flags | StateFlags(*target.node));
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return StandardOrNothing(child, help, &IAccessible::get_accHelp);
  }

  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    if (file == nullptr || topic == nullptr) return E_POINTER;
    *file = nullptr;
    *topic = 0;
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    if (IsSelf(child) && standard_ != nullptr)
      return standard_->get_accHelpTopic(file, child, topic);
    return DISP_E_MEMBERNOTFOUND;
  }

  // The windowless controls have no access keys: the sticker's buttons are reached with Tab.
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return StandardOrNothing(child, shortcut, &IAccessible::get_accKeyboardShortcut);
  }

  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (focus == nullptr) return E_POINTER;
    Clear(focus);
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    // A button of the window's own key order that has the focus while the window has it.
    if (::GetFocus() == hwnd_) {
      const AccessibleTree tree = BuildAccessibleTree(*window_);
      for (std::size_t node = 1; node < tree.size(); ++node) {
        if (tree[node].focused) {
          SetChild(focus, static_cast<long>(node));
          return S_OK;
        }
      }
    }
    return standard_ != nullptr ? standard_->get_accFocus(focus) : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (selection == nullptr) return E_POINTER;
    Clear(selection);
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    return standard_ != nullptr ? standard_->get_accSelection(selection) : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (action == nullptr) return E_POINTER;
    *action = nullptr;
    return ForChild(child, [&](const AccessibleTree&, const Target& target) {
      if (target.node == nullptr) {
        return standard_ != nullptr ? standard_->get_accDefaultAction(child, action)
                                    : DISP_E_MEMBERNOTFOUND;
      }
      switch (target.node->action) {
        case AccessibleAction::Press:
          return ReturnText(kPressVerb, action);
        case AccessibleAction::Open:
          return ReturnText(kJumpVerb, action);
        case AccessibleAction::Toggle:
          return ReturnText(target.node->checked ? kUncheckVerb : kCheckVerb, action);
        case AccessibleAction::Select:
          return ReturnText(kCheckVerb, action);
        case AccessibleAction::None:
          break;
      }
      return DISP_E_MEMBERNOTFOUND;
    });
  }

  // Nothing windowless can be selected or focused.
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    if (IsSelf(child) && standard_ != nullptr) return standard_->accSelect(flags, child);
    return DISP_E_MEMBERNOTFOUND;
  }

  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
      return E_POINTER;
    }
    *left = *top = *width = *height = 0;
    return ForChild(child, [&](const AccessibleTree&, const Target& target) {
      if (target.node == nullptr) {
        return standard_ != nullptr ? standard_->accLocation(left, top, width, height, child)
                                    : DISP_E_MEMBERNOTFOUND;
      }
      RECT box = scene_->Bounds(target.node->control);
      ::MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&box), 2);
      *left = box.left;
      *top = box.top;
      *width = box.right - box.left;
      *height = box.bottom - box.top;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    if (end == nullptr) return E_POINTER;
    Clear(end);
    return ForChild(start, [&](const AccessibleTree& tree, const Target& target) {
      const long count = static_cast<long>(tree.size()) - 1;
      long to = 0;
      if (target.node == nullptr) {
        if (direction == NAVDIR_FIRSTCHILD) {
          to = 1;
        } else if (direction == NAVDIR_LASTCHILD) {
          to = count;
        } else {
          return standard_ != nullptr ? standard_->accNavigate(direction, start, end) : S_FALSE;
        }
      } else {
        switch (direction) {
          case NAVDIR_NEXT:
          case NAVDIR_RIGHT:
          case NAVDIR_DOWN:
            to = target.child + 1;
            break;
          case NAVDIR_PREVIOUS:
          case NAVDIR_LEFT:
          case NAVDIR_UP:
            to = target.child - 1;
            break;
          default:
            return E_INVALIDARG;  // a simple element has no children
        }
      }
      if (to < 1 || to > count) return S_FALSE;
      SetChild(end, to);
      return S_OK;
    });
  }

  // The topmost child under the point, as with a click.
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
    if (out == nullptr) return E_POINTER;
    Clear(out);
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    return Answered([&] {
      POINT point{x, y};
      ::ScreenToClient(hwnd_, &point);
      const AccessibleTree tree = BuildAccessibleTree(*window_);
      const long hit = AccessibleNodeAt(tree, [&](int node) {
        RECT box = scene_->Bounds(tree[static_cast<std::size_t>(node)].control);
        return ::PtInRect(&box, point) != FALSE;
      });
      RECT client;
      ::GetClientRect(hwnd_, &client);
      if (hit == 0 && !::PtInRect(&client, point)) return S_FALSE;
      SetChild(out, hit);
      return S_OK;
    });
  }

  // Exactly what a click on the child's middle does, whatever lies on top there: a pressed
  // button's click lands on its sunken picture. A window that takes no input takes none of it.
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    std::optional<AccessibleNode> acted;
    int hit = -1;
    HRESULT result = ForChild(child, [&](const AccessibleTree&, const Target& target) {
      if (target.node == nullptr) {
        return standard_ != nullptr ? standard_->accDoDefaultAction(child) : DISP_E_MEMBERNOTFOUND;
      }
      if (target.node->action == AccessibleAction::None) return DISP_E_MEMBERNOTFOUND;
      if (!::IsWindowVisible(hwnd_) || !::IsWindowEnabled(hwnd_)) return S_OK;
      RECT box = scene_->Bounds(target.node->control);
      hit = scene_->HitTest(POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
      acted = *target.node;
      return S_OK;
    });
    // The action may close the window and free it: nothing of it is touched afterwards.
    if (acted) {
      ui::Window& window = *window_;
      Guarded([&] { PerformAccessibleAction(window, *acted, hit); });
    }
    return result;
  }

  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  // A child id resolved against the children: the client itself, or one child.
  struct Target {
    bool valid = false;
    const AccessibleNode* node = nullptr;  // nullptr: the client itself
    long child = 0;
  };

  ~ClientObject() {
    if (standard_ != nullptr) standard_->Release();
  }

  static std::optional<long> ChildId(const VARIANT& child) {
    if (child.vt == VT_I4) return child.lVal;
    if (child.vt == VT_I2) return child.iVal;
    return std::nullopt;
  }
  static bool IsSelf(const VARIANT& child) { return ChildId(child) == CHILDID_SELF; }

  // Answers for `child` from the tree as it stands: `body(tree, target)` runs for a child that
  // exists (target.node nullptr: the client itself); any other is E_INVALIDARG.
  template <class Body>
  HRESULT ForChild(const VARIANT& child, Body body) {
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    return Answered([&] {
      const AccessibleTree tree = BuildAccessibleTree(*window_);
      const Target target = Lookup(child, tree);
      return target.valid ? body(tree, target) : E_INVALIDARG;
    });
  }

  // Child n is node n.
  static Target Lookup(const VARIANT& child, const AccessibleTree& tree) {
    std::optional<long> id = ChildId(child);
    if (!id) return {};
    if (*id == CHILDID_SELF) return {true, nullptr, 0};
    if (*id < 1 || *id >= static_cast<long>(tree.size())) return {};
    return {true, &tree[static_cast<std::size_t>(*id)], *id};
  }

  // The window's title; without one, the program's name, which the hidden owner carries.
  HRESULT WindowName(const AccessibleNode& window, BSTR* name) {
    if (!window.name.empty()) return ReturnText(window.name, name);
    HWND owner = ::GetWindow(hwnd_, GW_OWNER);
    int length = owner != nullptr ? ::GetWindowTextLengthW(owner) : 0;
    if (length > 0) {
      std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
      text.resize(static_cast<std::size_t>(::GetWindowTextW(owner, text.data(), length + 1)));
      return ReturnText(Narrow(text), name);
    }
    VARIANT self;
    SetChild(&self, CHILDID_SELF);
    return standard_ != nullptr ? standard_->get_accName(self, name) : S_FALSE;
  }

  // The client's text from the standard object; a child has none.
  HRESULT StandardOrNothing(VARIANT child, BSTR* out,
                            HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*)) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    if (IsSelf(child)) return standard_ != nullptr ? (standard_->*get)(child, out) : S_FALSE;
    return ForChild(child, [](const AccessibleTree&, const Target&) { return S_FALSE; });
  }

  HWND hwnd_;
  ui::Window* window_;  // nullptr once disconnected
  Scene* scene_;
  IAccessible* standard_ = nullptr;  // the system's client object of the window
};

// A drop-down list's client object: the system's own, which it asks everything, but named by
// the model's accessible name, where the system would name the list by the item it shows. It
// finds the model through the list's Accessibility, which lets go of the list when its window
// closes; from then on the system's object answers alone.
class ListObject final : public CountedAccessible {
 public:
  ListObject(IAccessible* standard, HWND list) : standard_(standard), list_(list) {}
  ListObject(const ListObject&) = delete;
  ListObject& operator=(const ListObject&) = delete;

  // IUnknown: the system's object answers for the interfaces this one does not implement.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid != __uuidof(IUnknown) && iid != __uuidof(IDispatch) && iid != __uuidof(IAccessible)) {
      return standard_->QueryInterface(iid, out);
    }
    *out = static_cast<IAccessible*>(this);
    AddRef();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    return Text(child, name, true, &IAccessible::get_accName);
  }
  // The item it shows, which not every system's object tells.
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return Text(child, value, false, &IAccessible::get_accValue);
  }
  // A combo box, which not every system's object says.
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (role == nullptr || !IsSelf(child)) return standard_->get_accRole(child, role);
    SetChild(role, ROLE_SYSTEM_COMBOBOX);
    return S_OK;
  }

  // The rest is the system's.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    return standard_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return standard_->get_accChild(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return standard_->get_accDescription(child, description);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return standard_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    return standard_->get_accFocus(focus);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return standard_->get_accSelection(selection);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
    return standard_->accHitTest(x, y, out);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return standard_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  ~ListObject() { standard_->Release(); }

  // The list's name or value from the model; the system's while the model has none.
  HRESULT Text(VARIANT child, BSTR* out, bool name,
               HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*)) {
    if (out == nullptr || !IsSelf(child)) return (standard_->*get)(child, out);
    return Answered([&] {
      std::string text = Accessibility::ListText(list_, name);
      return !text.empty() ? ReturnText(text, out) : (standard_->*get)(child, out);
    });
  }

  static bool IsSelf(const VARIANT& child) {
    return (child.vt == VT_I4 && child.lVal == CHILDID_SELF) ||
           (child.vt == VT_I2 && child.iVal == CHILDID_SELF);
  }

  IAccessible* standard_;  // the system's client object of the list
  HWND list_;
};

// ---------------------------------------------------------------------------------------------

// The one listener of the model's stream: it hands each change to its window's bridge.
class StreamListener final : public AccessibleListener {
 public:
  // Nothing is worked out while no reader hooks the events the bridge raises.
  bool Listening() const override {
    return ::IsWinEventHookInstalled(EVENT_OBJECT_NAMECHANGE) ||
           ::IsWinEventHookInstalled(EVENT_OBJECT_VALUECHANGE) ||
           ::IsWinEventHookInstalled(EVENT_OBJECT_STATECHANGE) ||
           ::IsWinEventHookInstalled(EVENT_OBJECT_REORDER);
  }
  void Heard(const ui::Window& window, const AccessibleChange& change) override {
    for (Accessibility* bridge : bridges) {
      if (&bridge->window_ == &window) bridge->Tell(change);
    }
  }
  std::vector<Accessibility*> bridges;  // one for each native window
};

StreamListener& TheListener() {
  static StreamListener listener;
  return listener;
}

namespace {

// The lists' own window procedure, which every drop-down list of the program shares: they are
// all of the one class.
WNDPROC gListProc = nullptr;

}  // namespace

Accessibility::Accessibility(HWND hwnd, ui::Window& window, Scene& scene,
                             const NativeControls& controls)
    : hwnd_(hwnd),
      window_(window),
      scene_(scene),
      controls_(controls),
      served_(!HasCommonControls(window)) {
  TheListener().bridges.push_back(this);
  // A screen reader asks a list for its object: the list passes the question here first.
  for (int id = 0; id < ControlCount(window); ++id) {
    HWND list = controls.Child(id);
    if (list == nullptr || StateOf(window, id).design->kind != Kind::ComboBox) continue;
    ::SetWindowLongPtrW(list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    gListProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
        list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Accessibility::ListProc)));
  }
}

Accessibility::~Accessibility() {
  std::erase(TheListener().bridges, this);
  Disconnect();
}

LRESULT CALLBACK Accessibility::ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETOBJECT) {
    auto* self = reinterpret_cast<Accessibility*>(::GetWindowLongPtrW(list, GWLP_USERDATA));
    LRESULT object = 0;
    if (self != nullptr) Guarded([&] { object = self->AnswerList(list, wParam, lParam); });
    if (object != 0) return object;
  }
  return ::CallWindowProcW(gListProc, list, message, wParam, lParam);
}

LRESULT Accessibility::AnswerList(HWND list, WPARAM wParam, LPARAM lParam) {
  if (static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT) || !Library().Usable()) {
    return 0;
  }
  IAccessible* standard = nullptr;
  if (FAILED(Library().createStandard(list, OBJID_CLIENT, __uuidof(IAccessible),
                                      reinterpret_cast<void**>(&standard)))) {
    return 0;
  }
  auto* object = new ListObject(standard, list);
  LRESULT result =
      Library().lresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(object));
  object->Release();  // the screen reader holds it now, or nobody does
  return result > 0 ? result : 0;
}

std::string Accessibility::ListText(HWND list, bool name) {
  auto* self = reinterpret_cast<Accessibility*>(::GetWindowLongPtrW(list, GWLP_USERDATA));
  int id = self != nullptr ? self->controls_.IdOf(list) : -1;
  if (id < 0) return {};
  for (const AccessibleNode& node : BuildAccessibleTree(self->window_)) {
    if (node.control == id) return name ? node.name : node.value;
  }
  return {};
}

LRESULT Accessibility::Answer(WPARAM wParam, LPARAM lParam) {
  if (!served_ || static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT)) return 0;
  if (!Library().Usable()) return 0;
  if (client_ == nullptr) client_ = new ClientObject(hwnd_, window_, scene_);
  LRESULT result = Library().lresultFromObject(__uuidof(IAccessible), wParam,
                                               static_cast<IAccessible*>(client_));
  return result > 0 ? result : 0;
}

void Accessibility::Disconnect() {
  // The lists no longer ask here; they answer for themselves until they go with the window.
  for (int id = 0; id < ControlCount(window_); ++id) {
    if (HWND list = controls_.Child(id)) ::SetWindowLongPtrW(list, GWLP_USERDATA, 0);
  }
  if (client_ == nullptr) return;
  ClientObject* client = client_;
  client_ = nullptr;
  client->Disconnect();
  client->Release();
}

void Accessibility::Tell(const AccessibleChange& change) {
  using What = AccessibleChange::What;
  if (change.what == What::Name && change.control >= 0 &&
      StateOf(window_, change.control).design->kind == Kind::ComboBox) {
    // A list is the system's object, named by the model.
    if (HWND list = controls_.Child(change.control)) {
      Notify(EVENT_OBJECT_NAMECHANGE, list, CHILDID_SELF);
    }
    return;
  }
  if (!served_) return;
  switch (change.what) {
    case What::Name:
      Notify(EVENT_OBJECT_NAMECHANGE, hwnd_, change.node);
      break;
    case What::Value:
      Notify(EVENT_OBJECT_VALUECHANGE, hwnd_, change.node);
      break;
    case What::Pressed:
    case What::Checked:
    case What::Hot:
      Notify(EVENT_OBJECT_STATECHANGE, hwnd_, change.node);
      break;
    case What::Focus:
      // A sticker button that takes the keyboard's focus is announced as a focused control is;
      // the window itself never is.
      if (change.from > 0) Notify(EVENT_OBJECT_STATECHANGE, hwnd_, change.from);
      if (change.node > 0) {
        Notify(EVENT_OBJECT_STATECHANGE, hwnd_, change.node);
        if (::GetFocus() == hwnd_) Notify(EVENT_OBJECT_FOCUS, hwnd_, change.node);
      }
      break;
    case What::Parts:
      Notify(EVENT_OBJECT_REORDER, hwnd_, CHILDID_SELF);
      break;
    case What::None:
    case What::Shown:  // the system tells the window's coming, going and activation
    case What::Closed:
    case What::Activated:
    case What::Deactivated:
      break;
  }
}

void Accessibility::Listen() {
  SetAccessibleListener(&TheListener());
}

}  // namespace ui::win32
