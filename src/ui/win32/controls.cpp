// The common controls and their notifications.
#include "ui/win32/controls.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "ui/win32/dpi.h"
#include "ui/win32/libraries.h"
#include "ui/win32/scene.h"
#include "ui/win32/utf16.h"

namespace ui::win32 {
namespace {

// Control 3 gets the child id 1003, and IdOf subtracts the base again. The offset keeps these ids
// clear of IDOK (1) and IDCANCEL (2), which the dialog manager sends as commands for Enter and
// Escape.
constexpr int kChildBase = 1000;  // control ids of common controls: kChildBase + control id
constexpr int kListRows = 12;     // rows a dropped-down list shows before it scrolls

}  // namespace

// The table gets its full size before Create, which stores each handle by control id. The scene
// must already know the boxes, since Create places every child it makes.
NativeControls::NativeControls(HWND parent, HINSTANCE instance, ui::Window& window, GdiCache& gdi,
                               const Scene& scene)
    : parent_(parent), instance_(instance), window_(window), gdi_(gdi), scene_(scene) {
  children_.assign(static_cast<std::size_t>(ControlCount(window)), nullptr);
  Create();
}

HWND NativeControls::Child(int id) const {
  if (id < 0 || id >= static_cast<int>(children_.size())) return nullptr;
  return children_[static_cast<std::size_t>(id)];
}

// The id read from the child is only a candidate: it counts when the table holds this very handle
// under it. A sibling with the id 5 gives -995, which Child answers with nullptr, so the result is
// -1; a window nested deeper fails the parent test first.
int NativeControls::IdOf(HWND child) const {
  if (child == nullptr || ::GetParent(child) != parent_) return -1;
  int id = ::GetDlgCtrlID(child) - kChildBase;
  return Child(id) == child ? id : -1;
}

bool NativeControls::IsNative(int id) const {
  Kind kind = StateOf(window_, id).design->kind;
  return !IsWindowless(kind) && kind != Kind::Timer;
}

// Created in tab order, which is the order the dialog manager moves the focus in; frames are
// drawn by the window itself, so no control hides another.
void NativeControls::Create() {
  auto tab = [this](int id) {
    int index = StateOf(window_, id).design->tabIndex;
    return index < 0 ? INT_MAX : index;
  };
  // Each control goes in after those of its tab index or less, so that controls of one index
  // keep their order: an insertion for a window's few controls, where std::stable_sort's
  // merging would cost the program some 3 KB of its size.
  std::vector<int> order;
  for (int id = 0; id < ControlCount(window_); ++id) {
    if (!IsNative(id)) continue;
    order.push_back(id);
    for (auto at = order.end() - 1; at != order.begin() && tab(*at) < tab(*(at - 1)); --at) {
      std::iter_swap(at, at - 1);
    }
  }
  if (!order.empty()) LoadCommonControls();
  std::string_view optionArray;  // the option-button array the previous control belongs to
  for (int id : order) {
    const ControlState& state = StateOf(window_, id);
    const ControlDesign& design = *state.design;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    if (design.tabIndex >= 0) style |= WS_TABSTOP;
    if (Showing(window_, id)) style |= WS_VISIBLE;
    const wchar_t* windowClass = WC_BUTTONW;
    switch (design.kind) {
      case Kind::ComboBox:
        windowClass = WC_COMBOBOXW;
        style |= CBS_DROPDOWNLIST | WS_VSCROLL;
        break;
      case Kind::CheckBox:
        style |= BS_AUTOCHECKBOX | BS_NOTIFY;
        break;
      case Kind::OptionButton:
        style |= BS_AUTORADIOBUTTON | BS_NOTIFY;
        break;
      default:
        style |= BS_PUSHBUTTON | BS_NOTIFY;
        break;
    }
    // Each option-button array is one group for the arrow keys; every other control starts its
    // own.
    bool sameArray = design.kind == Kind::OptionButton && design.name == optionArray;
    if (!sameArray) style |= WS_GROUP;
    optionArray = design.kind == Kind::OptionButton ? design.name : std::string_view{};

    std::wstring caption = design.kind == Kind::ComboBox ? std::wstring() : Widen(state.caption);
    HWND child = ::CreateWindowExW(0, windowClass, caption.c_str(), style, 0, 0, 0, 0, parent_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kChildBase + id)),
                                   instance_, nullptr);
    if (child == nullptr) continue;
    children_[static_cast<std::size_t>(id)] = child;
    any_ = true;
    if (design.kind == Kind::ComboBox) {
      ::SendMessageW(child, CB_SETMINVISIBLE, kListRows, 0);
      FillList(id);
    } else if (design.kind != Kind::PushButton) {
      ::SendMessageW(child, BM_SETCHECK, state.value != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(FittingFont(id)), FALSE);
    Place(id);
  }
}

void NativeControls::Place(int id) {
  HWND child = Child(id);
  if (child == nullptr) return;
  RECT place = scene_.Place(id);
  int height = place.bottom - place.top;
  if (StateOf(window_, id).design->kind == Kind::ComboBox) {
    // A combo box's own height is its font's; the window's height also holds the dropped list.
    int row = static_cast<int>(::SendMessageW(child, CB_GETITEMHEIGHT, 0, 0));
    // With a box 21 pixels high and rows of 15, the window becomes 21 + 15 * 12 + 2 = 203 pixels
    // high. A failed query returns CB_ERR (-1), which counts as a row of 1.
    height += std::max(row, 1) * kListRows + 2;
  }
  ::SetWindowPos(child, nullptr, place.left, place.top, place.right - place.left, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Hidden controls are placed too, so they are already right when shown later. Each child moves
// before it is shown, and SW_SHOWNA shows it without activating it.
void NativeControls::LayOut() {
  for (int id = 0; id < static_cast<int>(children_.size()); ++id) {
    HWND child = Child(id);
    if (child == nullptr) continue;
    Place(id);
    ::ShowWindow(child, Showing(window_, id) ? SW_SHOWNA : SW_HIDE);
  }
}

void NativeControls::ApplyFonts() {
  for (int id = 0; id < static_cast<int>(children_.size()); ++id) {
    HWND child = Child(id);
    if (child == nullptr) continue;
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(FittingFont(id)), TRUE);
  }
}

// The room is the control's width less what the control draws beside its text: the check mark
// and its gap, a button's edges, a list's drop button, its edges and its text's margins. A list
// fits its widest item.
HFONT NativeControls::FittingFont(int id) {
  const ControlState& state = StateOf(window_, id);
  const ControlDesign& design = *state.design;
  HWND child = Child(id);
  HDC dc = child != nullptr ? ::GetDC(child) : nullptr;
  if (dc == nullptr) return gdi_.Font(design.font, design.font.bold);
  const int dpi = gdi_.Dpi();
  const RECT place = scene_.Place(id);
  int room = place.right - place.left;
  std::wstring text;
  switch (design.kind) {
    case Kind::ComboBox: {
      room -= SystemMetric(SM_CXVSCROLL, dpi) + Scaled(9, dpi);
      const int saved = ::SaveDC(dc);
      ::SelectObject(dc, gdi_.Font(design.font, design.font.bold));
      LONG widest = -1;
      for (const std::string& item : state.items) {
        std::wstring wide = Widen(item);
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
        if (extent.cx > widest) {
          widest = extent.cx;
          text = std::move(wide);
        }
      }
      ::RestoreDC(dc, saved);
      break;
    }
    case Kind::CheckBox:
    case Kind::OptionButton: {
      // The mark is 13 pixels at 96 DPI; the text starts half a digit's width after it.
      const int saved = ::SaveDC(dc);
      ::SelectObject(dc, gdi_.Font(design.font, design.font.bold));
      SIZE digit{};
      ::GetTextExtentPoint32W(dc, L"0", 1, &digit);
      ::RestoreDC(dc, saved);
      room -= Scaled(13, dpi) + digit.cx / 2;
      text = Widen(state.caption);
      break;
    }
    default:
      room -= Scaled(10, dpi);
      text = Widen(ShownCaption(state.caption));
      break;
  }
  HFONT font = gdi_.FittingFont(dc, design.font, design.font.bold, text, room);
  ::ReleaseDC(child, dc);
  return font;
}

void NativeControls::Refit(int id) {
  HWND child = Child(id);
  if (child == nullptr) return;
  HFONT font = FittingFont(id);
  if (reinterpret_cast<HFONT>(::SendMessageW(child, WM_GETFONT, 0, 0)) == font) return;
  ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  Place(id);  // a list's height is its font's
}

// The model's items are the list's: the list is filled again from them.
void NativeControls::FillList(int id) {
  HWND child = Child(id);
  if (child == nullptr) return;
  // The reset also drops the selection, so the index is sent last, when the item it counts to
  // exists; -1 selects nothing. The list is made without CBS_SORT, which keeps its positions equal
  // to those in the model's items, as Command relies on when it reports a selection.
  const ControlState& state = StateOf(window_, id);
  ::SendMessageW(child, CB_RESETCONTENT, 0, 0);
  for (const std::string& text : state.items) {
    std::wstring item = Widen(text);
    ::SendMessageW(child, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  ::SendMessageW(child, CB_SETCURSEL, static_cast<WPARAM>(state.listIndex), 0);
}

void NativeControls::Changed(int id, Property what) {
  HWND child = Child(id);
  if (child == nullptr) return;
  const ControlState& state = StateOf(window_, id);
  switch (what) {
    case Property::Caption:
      ::SetWindowTextW(child, Widen(state.caption).c_str());
      Refit(id);
      break;
    case Property::ForeColor:
    case Property::Picture:
      ::InvalidateRect(child, nullptr, TRUE);
      break;
    case Property::Items:
      FillList(id);
      Refit(id);
      break;
    case Property::ListIndex:
      ::SendMessageW(child, CB_SETCURSEL, static_cast<WPARAM>(state.listIndex), 0);
      break;
    case Property::Value:
      ::SendMessageW(child, BM_SETCHECK, state.value != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    default:
      break;
  }
}

// The opposite direction to Changed: what the user did to a child becomes model input. The focus
// notifications of the buttons arrive only because Create gives them BS_NOTIFY.
void NativeControls::Command(int id, int code) {
  HWND child = Child(id);
  if (child == nullptr) return;
  switch (StateOf(window_, id).design->kind) {
    case Kind::ComboBox:
      if (code == CBN_SETFOCUS) {
        input::Focus(window_, id);
      } else if (code == CBN_SELCHANGE) {
        input::Select(window_, id, static_cast<int>(::SendMessageW(child, CB_GETCURSEL, 0, 0)));
      }
      break;
    case Kind::CheckBox:
      if (code == BN_SETFOCUS) {
        input::Focus(window_, id);
      } else if (code == BN_CLICKED) {
        // BS_AUTOCHECKBOX has already switched the box when BN_CLICKED arrives, so the state read
        // here is the new one and must not be inverted.
        bool ticked = ::SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
        input::SetCheck(window_, id, ticked ? 1 : 0);
      }
      break;
    case Kind::OptionButton:
      if (code == BN_SETFOCUS) {
        input::Focus(window_, id);
      } else if (code == BN_CLICKED) {
        // No state is read: a click on an automatic radio button can only turn it on.
        input::ChooseOption(window_, id);
      }
      break;
    case Kind::PushButton:
      if (code == BN_SETFOCUS) {
        input::Focus(window_, id);
      } else if (code == BN_CLICKED) {
        input::Click(window_, id);
      }
      break;
    default:
      break;
  }
}

}  // namespace ui::win32
