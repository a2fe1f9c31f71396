// The client object of a window's windowless controls, the one IAccessible the program makes
// (the window's other parts are the system's standard objects, to which it hands what it does
// not answer itself), and the events that tell screen readers what changed. The accessibility
// library is loaded when a screen reader first asks, so a sticker nobody reads does not carry it.
#include "ui/win32/accessible.h"

// system_headers.h first: the COM headers need windows.h.
#include <ole2.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/win32/backend.h"
#include "ui/win32/controls.h"
#include "ui/win32/libraries.h"
#include "ui/win32/scene.h"
#include "ui/win32/text.h"

namespace ui::win32 {
namespace {

// --- the libraries, on first use ---------------------------------------------------------------

// The accessibility library and the automation library's strings.
struct Libraries {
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

// --- the children -------------------------------------------------------------------------------

enum class Role : std::uint8_t { Button, Link, Text };

// One child of the client object and the control it is read from; a button's control is the
// first of the images that make it.
struct Item {
  int id;
  Role role;
};

// The verbs of the system's own buttons and links.
constexpr std::string_view kPressVerb = "Press";
constexpr std::string_view kJumpVerb = "Jump";

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A web address ("https://…", "mailto:…") or an e-mail address, as one word.
bool IsAddress(std::string_view text) {
  if (text.empty() || text.find_first_of(" \t") != std::string_view::npos) return false;
  if (text.find("://") != std::string_view::npos || text.starts_with("mailto:")) return true;
  std::size_t at = text.find('@');
  return at != std::string_view::npos && at > 0 && text.find('.', at) != std::string_view::npos;
}

bool HasCommonControls(const ui::Window& window) {
  for (int id = 0; id < ControlCount(window); ++id) {
    Kind kind = StateOf(window, id).design->kind;
    if (kind != Kind::Timer && !IsWindowless(kind)) return true;
  }
  return false;
}

// The frames around `id` show (the control itself may be hidden).
bool FramesShowing(const ui::Window& window, int id) {
  int container = StateOf(window, id).design->container;
  return container < 0 || Showing(window, container);
}

bool IsButtonImage(const ui::Window& window, int id) {
  const ControlState& state = StateOf(window, id);
  return state.design->kind == Kind::Image && !state.tooltip.empty() && FramesShowing(window, id);
}

// Images at one place with one tooltip make one button.
bool SameButton(const ui::Window& window, int a, int b) {
  return AbsolutePlace(window, a) == AbsolutePlace(window, b) &&
         StateOf(window, a).tooltip == StateOf(window, b).tooltip;
}

// The one label with text of a window without a title; -1 for a window with a title or with
// more or fewer texts.
int ValueLabel(const ui::Window& window) {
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

// Lines from the top, each from the left: a control that shares at least half of its height (or
// of the line's) with a line is on that line.
void SortInReadingOrder(const ui::Window& window, std::vector<Item>& items) {
  auto place = [&window](const Item& item) { return AbsolutePlace(window, item.id); };
  // One comparison for both sorts, by the top edge or by the left one, so that the sort is in
  // the program once.
  bool byLeft = false;
  auto before = [&](const Item& a, const Item& b) {
    Area first = place(a), second = place(b);
    return byLeft ? first.left < second.left : first.top < second.top;
  };
  std::stable_sort(items.begin(), items.end(), before);
  byLeft = true;
  for (auto line = items.begin(); line != items.end();) {
    Twips top = place(*line).top;
    Twips bottom = place(*line).Bottom();
    auto end = line + 1;
    for (; end != items.end(); ++end) {
      Area next = place(*end);
      Twips shared = std::min(bottom, next.Bottom()) - std::max(top, next.top);
      if (2 * shared < std::min(bottom - top, next.height)) break;
      bottom = std::max(bottom, next.Bottom());
    }
    std::stable_sort(line, end, before);
    line = end;
  }
}

std::vector<Item> ItemsOf(const ui::Window& window) {
  const int valueLabel = ValueLabel(window);
  std::vector<Item> items;
  for (int id = 0; id < ControlCount(window); ++id) {
    const ControlState& state = StateOf(window, id);
    if (IsButtonImage(window, id)) {
      bool known = std::any_of(items.begin(), items.end(), [&](const Item& item) {
        return item.role == Role::Button && SameButton(window, item.id, id);
      });
      if (!known) items.push_back({id, Role::Button});
    } else if (state.design->kind == Kind::Label && id != valueLabel &&
               !Trimmed(state.caption).empty() && Showing(window, id)) {
      items.push_back({id, IsAddress(Trimmed(state.caption)) ? Role::Link : Role::Text});
    }
  }
  SortInReadingOrder(window, items);
  return items;
}

// A button is pressed while none of its images shows: the sunken picture beneath them does.
bool Pressed(const ui::Window& window, int button) {
  for (int id = 0; id < ControlCount(window); ++id) {
    if (IsButtonImage(window, id) && SameButton(window, button, id) && Showing(window, id)) {
      return false;
    }
  }
  return true;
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
    ::CoDisconnectObject(static_cast<IAccessible*>(this), 0);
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
      *count = static_cast<long>(ItemsOf(*window_).size());
      return S_OK;
    });
  }

  // The children are simple elements: the client object answers for them.
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    return Answered([&] {
      std::vector<Item> items = ItemsOf(*window_);
      return Lookup(child, items).item != nullptr ? S_FALSE : E_INVALIDARG;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    return Answered([&] {
      std::vector<Item> items = ItemsOf(*window_);
      Target target = Lookup(child, items);
      if (!target.valid) return E_INVALIDARG;
      if (target.item == nullptr) return WindowName(name);
      const ControlState& state = StateOf(*window_, target.item->id);
      return ReturnText(Trimmed(target.item->role == Role::Button ? state.tooltip : state.caption),
                        name);
    });
  }

  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    return Answered([&] {
      std::vector<Item> items = ItemsOf(*window_);
      Target target = Lookup(child, items);
      if (!target.valid) return E_INVALIDARG;
      if (target.item == nullptr) {
        int label = ValueLabel(*window_);
        if (label >= 0) return ReturnText(StateOf(*window_, label).caption, value);
        return standard_ != nullptr ? standard_->get_accValue(child, value) : DISP_E_MEMBERNOTFOUND;
      }
      // A link's value is its address.
      if (target.item->role != Role::Link) return DISP_E_MEMBERNOTFOUND;
      return ReturnText(Trimmed(StateOf(*window_, target.item->id).caption), value);
    });
  }

  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return StandardOrNothing(child, description, &IAccessible::get_accDescription);
  }

  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (role == nullptr) return E_POINTER;
    Clear(role);
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    return Answered([&] {
      std::vector<Item> items = ItemsOf(*window_);
      Target target = Lookup(child, items);
      if (!target.valid) return E_INVALIDARG;
      if (target.item == nullptr) {
        SetChild(role, ROLE_SYSTEM_CLIENT);
        return S_OK;
      }
      switch (target.item->role) {
        case Role::Button:
          SetChild(role, ROLE_SYSTEM_PUSHBUTTON);
          break;
        case Role::Link:
          SetChild(role, ROLE_SYSTEM_LINK);
          break;
        case Role::Text:
          SetChild(role, ROLE_SYSTEM_STATICTEXT);
          break;
      }
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (state == nullptr) return E_POINTER;
    Clear(state);
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    return Answered([&] {
      std::vector<Item> items = ItemsOf(*window_);
      Target target = Lookup(child, items);
      if (!target.valid) return E_INVALIDARG;
      if (target.item == nullptr) {
        if (standard_ != nullptr) return standard_->get_accState(child, state);
        SetChild(state, 0);
        return S_OK;
      }
      long flags = 0;
      // A window that takes no input (another is modal) takes no click either.
      if (!::IsWindowEnabled(hwnd_)) flags |= STATE_SYSTEM_UNAVAILABLE;
      if (!::IsWindowVisible(hwnd_)) flags |= STATE_SYSTEM_INVISIBLE;
      const ControlState& control = StateOf(*window_, target.item->id);
      switch (target.item->role) {
        case Role::Button:
          if (Pressed(*window_, target.item->id)) flags |= STATE_SYSTEM_PRESSED;
          break;
        case Role::Link:
          flags |= STATE_SYSTEM_LINKED;
          if (control.bold) flags |= STATE_SYSTEM_HOTTRACKED;  // the lit address
          break;
        case Role::Text:
          flags |= STATE_SYSTEM_READONLY;
          break;
      }
      SetChild(state, flags);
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

  // The windowless controls have no keys: the sticker takes no focus and binds no key.
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return StandardOrNothing(child, shortcut, &IAccessible::get_accKeyboardShortcut);
  }

  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (focus == nullptr) return E_POINTER;
    Clear(focus);
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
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
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    return Answered([&] {
      std::vector<Item> items = ItemsOf(*window_);
      Target target = Lookup(child, items);
      if (!target.valid) return E_INVALIDARG;
      if (target.item == nullptr) {
        return standard_ != nullptr ? standard_->get_accDefaultAction(child, action)
                                    : DISP_E_MEMBERNOTFOUND;
      }
      switch (target.item->role) {
        case Role::Button:
          return ReturnText(kPressVerb, action);
        case Role::Link:
          return ReturnText(kJumpVerb, action);
        case Role::Text:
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
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    return Answered([&] {
      std::vector<Item> items = ItemsOf(*window_);
      Target target = Lookup(child, items);
      if (!target.valid) return E_INVALIDARG;
      if (target.item == nullptr) {
        return standard_ != nullptr ? standard_->accLocation(left, top, width, height, child)
                                    : DISP_E_MEMBERNOTFOUND;
      }
      RECT box = scene_->Box(target.item->id);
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
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    return Answered([&] {
      std::vector<Item> items = ItemsOf(*window_);
      Target target = Lookup(start, items);
      if (!target.valid) return E_INVALIDARG;
      const long count = static_cast<long>(items.size());
      long to = 0;
      if (target.item == nullptr) {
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
      std::vector<Item> items = ItemsOf(*window_);
      long hit = 0;
      int hitId = -1;
      for (std::size_t i = 0; i < items.size(); ++i) {
        RECT box = scene_->Box(items[i].id);
        if (::PtInRect(&box, point) && (hitId < 0 || items[i].id < hitId)) {
          hit = static_cast<long>(i) + 1;
          hitId = items[i].id;
        }
      }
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
    if (window_ == nullptr) return RPC_E_DISCONNECTED;
    int clicked = -1;
    HRESULT result = Answered([&] {
      std::vector<Item> items = ItemsOf(*window_);
      Target target = Lookup(child, items);
      if (!target.valid) return E_INVALIDARG;
      if (target.item == nullptr) {
        return standard_ != nullptr ? standard_->accDoDefaultAction(child) : DISP_E_MEMBERNOTFOUND;
      }
      if (target.item->role == Role::Text) return DISP_E_MEMBERNOTFOUND;
      if (!::IsWindowVisible(hwnd_) || !::IsWindowEnabled(hwnd_)) return S_OK;
      RECT box = scene_->Box(target.item->id);
      int hit = scene_->HitTest(POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
      if (hit >= 0) {
        Kind kind = StateOf(*window_, hit).design->kind;
        if (kind == Kind::Image || kind == Kind::Label) clicked = hit;
      }
      return S_OK;
    });
    // The click may close the window and free it: nothing of it is touched afterwards.
    if (clicked >= 0) {
      ui::Window& window = *window_;
      Guarded([&] { input::Click(window, clicked); });
    }
    return result;
  }

  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  // A child id resolved against the children: the client itself, or one child.
  struct Target {
    bool valid = false;
    const Item* item = nullptr;  // nullptr: the client itself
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

  static Target Lookup(const VARIANT& child, const std::vector<Item>& items) {
    std::optional<long> id = ChildId(child);
    if (!id) return {};
    if (*id == CHILDID_SELF) return {true, nullptr, 0};
    if (*id < 1 || *id > static_cast<long>(items.size())) return {};
    return {true, &items[static_cast<std::size_t>(*id - 1)], *id};
  }

  // The window's title; without one, the program's name, which the hidden owner carries.
  HRESULT WindowName(BSTR* name) {
    std::string_view title = Trimmed(window_->Caption());
    if (!title.empty()) return ReturnText(title, name);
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
    return Answered([&] {
      std::vector<Item> items = ItemsOf(*window_);
      return Lookup(child, items).valid ? S_FALSE : E_INVALIDARG;
    });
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
    if (out != nullptr && IsSelf(child)) {
      std::string_view text = Accessibility::ListText(list_, name);
      if (!text.empty()) return Answered([&] { return ReturnText(text, out); });
    }
    return (standard_->*get)(child, out);
  }

  static bool IsSelf(const VARIANT& child) {
    return (child.vt == VT_I4 && child.lVal == CHILDID_SELF) ||
           (child.vt == VT_I2 && child.iVal == CHILDID_SELF);
  }

  IAccessible* standard_;  // the system's client object of the list
  HWND list_;
};

// ---------------------------------------------------------------------------------------------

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

std::string_view Accessibility::ListText(HWND list, bool name) {
  auto* self = reinterpret_cast<Accessibility*>(::GetWindowLongPtrW(list, GWLP_USERDATA));
  int id = self != nullptr ? self->controls_.IdOf(list) : -1;
  if (id < 0) return {};
  const ControlState& state = StateOf(self->window_, id);
  if (name) return Trimmed(state.accessibleName);
  if (state.listIndex < 0) return {};
  return state.items[static_cast<std::size_t>(state.listIndex)];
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

void Accessibility::ControlChanged(int id, Property what) {
  if (what == Property::AccessibleName) {
    if (HWND list = controls_.Child(id)) Notify(EVENT_OBJECT_NAMECHANGE, list, CHILDID_SELF);
    return;
  }
  if (!served_) return;
  DWORD event = 0;
  const ControlState& state = StateOf(window_, id);
  switch (what) {
    case Property::Caption:
      if (state.design->kind != Kind::Label) return;
      if (id == ValueLabel(window_)) {
        Notify(EVENT_OBJECT_VALUECHANGE, hwnd_, CHILDID_SELF);
        return;
      }
      event = EVENT_OBJECT_NAMECHANGE;
      break;
    case Property::Tooltip:
      event = EVENT_OBJECT_NAMECHANGE;
      break;
    case Property::Visible:  // a button pressed or released
    case Property::Bold:     // a link lit or put out
      event = EVENT_OBJECT_STATECHANGE;
      break;
    default:
      return;
  }
  if (!::IsWinEventHookInstalled(event)) return;
  // The child that the control is, or that it is one of the images of.
  std::vector<Item> items = ItemsOf(window_);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    bool same = item.id == id || (item.role == Role::Button && state.design->kind == Kind::Image &&
                                  AbsolutePlace(window_, item.id) == AbsolutePlace(window_, id));
    if (same) {
      Notify(event, hwnd_, static_cast<LONG>(i) + 1);
      return;
    }
  }
}

}  // namespace ui::win32
