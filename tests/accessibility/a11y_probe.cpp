// A screen reader's view of the running program, for the real-window tests: takes the sticker's
// accessible object as a screen reader does (AccessibleObjectFromWindow) and checks what it
// would announce, and that the buttons' default actions do what their clicks do.
//
// Usage, in the program's working directory:
//   a11y_probe settings LANGUAGE DAYS  writes Quelbin.dat: target date DAYS days from today
//                                      (negative: passed), language 0 English or 1 German
//   a11y_probe check                   checks the running program against that file, then ends
//                                      it with its exit button; on a failure it is left running
// Prints "PASS group" or "FAIL group: reason" per group of checks and exits non-zero when
// anything failed.
#include "about/about_frm_design.h"
#include "core/language.h"
#include "options/opt_frm_design.h"
#include "sticker/clock_frm_design.h"
#include "ui/win32/system_headers.h"
#include "ui/window.h"
// system_headers.h first: these need windows.h.
#include <ole2.h>
#include <oleacc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono;

constexpr wchar_t kWindowClass[] = L"MorvaneSticker.Window";
constexpr char kSettingsFile[] = "Quelbin.dat";
constexpr std::wstring_view kEmail = L"" MORVANE_AUTHOR_EMAIL;
constexpr std::wstring_view kHomepage = L"" MORVANE_AUTHOR_HOMEPAGE;
constexpr std::wstring_view kCredit = L"" MORVANE_CREDIT;

constexpr DWORD kStartTimeoutMs = 30000;  // Wine may still be bringing its services up
constexpr DWORD kStepTimeoutMs = 5000;    // a window appearing, moving or going
constexpr DWORD kTickMs = 950;            // the sticker's refresh interval

std::wstring Wide(std::string_view utf8) {
  int size =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

// A caption or tip as a reader hears it: without its blanks around and its mnemonic mark.
std::wstring NameOf(std::string_view text) {
  std::wstring name;
  for (const wchar_t c : Wide(text)) {
    if (c != L'&') name += c;
  }
  const auto first = name.find_first_not_of(L' ');
  if (first == std::wstring::npos) return {};
  return name.substr(first, name.find_last_not_of(L' ') - first + 1);
}

// What a screen reader announces, per language, from the program's language table; the sticker's
// buttons come in reading order, from the left.
struct Language {
  std::wstring dockRight, dockLeft, about, options, exit;
  std::wstring emailCaption, homepageCaption;
  std::wstring dialogTitle, onTop, apply;
  std::wstring lists[3];  // the day, month and year lists, from the left
  std::wstring units[4];
};

Language LanguageOf(const core::LanguageColumn& c) {
  return {
      .dockRight = NameOf(c.dockRightTip),
      .dockLeft = NameOf(c.dockLeftTip),
      .about = NameOf(c.aboutTip),
      .options = NameOf(c.optionsTip),
      .exit = NameOf(c.exitTip),
      .emailCaption = Wide(c.emailCaption),
      .homepageCaption = Wide(c.homepageCaption),
      .dialogTitle = NameOf(c.optCaption),
      .onTop = NameOf(c.onTopCaption),
      .apply = NameOf(c.applyCaption),
      .lists = {Wide(c.dayListName), Wide(c.monthListName), Wide(c.yearListName)},
      .units = {Wide(c.dayUnit), Wide(c.hourUnit), Wide(c.minuteUnit), Wide(c.secondUnit)},
  };
}

// The language of code 0 (English) or 1 (German).
const Language& Words(int code) {
  static const Language languages[] = {LanguageOf(*core::LanguageColumnOf(0)),
                                       LanguageOf(*core::LanguageColumnOf(1))};
  return languages[code];
}

const std::wstring kProgramName = Wide(core::kProgramName);
const std::wstring kAboutTitle = NameOf(about::kAboutFrmDesign.controls[about::kLabel2].caption);

// The sticker's buttons in reading order (dock, about, options, exit): their places in twips,
// from the sticker's design.
constexpr int kDock = 1, kAbout = 2, kOptions = 3, kExit = 4;
struct Place {
  int left, top;
};
Place ButtonPlace(int member) {
  const ui::ControlDesign& button = sticker::kClockFrmDesign.controls[sticker::kActImg[member]];
  return {button.left, button.top};
}
const Place kButtonPlaces[] = {ButtonPlace(2), ButtonPlace(3), ButtonPlace(1), ButtonPlace(0)};
const int kButtonSize = sticker::kClockFrmDesign.controls[sticker::kActImg[0]].width;

// ---------------------------------------------------------------------------------------------
// Reporting

int gFailures = 0;

std::string Utf8(std::wstring_view text) {
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

std::string Quoted(const std::optional<std::wstring>& text) {
  return text ? "\"" + Utf8(*text) + "\"" : std::string("(none)");
}

// One group of checks: PASS when all held, else FAIL with every reason.
class Group {
 public:
  explicit Group(const char* name) : name_(name) {}
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
  ~Group() {
    if (reasons_.empty()) {
      std::printf("PASS %s\n", name_);
    } else {
      ++gFailures;
      std::printf("FAIL %s: %s\n", name_, reasons_.c_str());
    }
    std::fflush(stdout);
  }
  bool Expect(bool ok, const std::string& what) {
    if (!ok) reasons_ += reasons_.empty() ? what : "; " + what;
    return ok;
  }

 private:
  const char* name_;
  std::string reasons_;
};

// ---------------------------------------------------------------------------------------------
// Waiting, with the probe's messages pumped: the program's events arrive as messages.

void Pump() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

bool WaitUntil(DWORD timeoutMs, const std::function<bool()>& condition) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    Pump();
    if (condition()) return true;
    ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                static_cast<DWORD>(std::min<ULONGLONG>(20, deadline - now)),
                                QS_ALLINPUT);
  }
}

// An observation window, for what must not happen: nothing arrives meanwhile.
void Observe(DWORD ms) {
  WaitUntil(ms, [] { return false; });
}

// ---------------------------------------------------------------------------------------------
// Events the program raises, as a screen reader hears them

struct Event {
  DWORD event;
  HWND hwnd;
  LONG object;
  LONG child;
};
std::vector<Event> gEvents;

void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD,
                      DWORD) {
  gEvents.push_back({event, hwnd, object, child});
}

std::size_t CountEvents(DWORD event, HWND hwnd, LONG child, std::size_t from = 0) {
  std::size_t count = 0;
  for (std::size_t i = from; i < gEvents.size(); ++i) {
    const Event& e = gEvents[i];
    if (e.event == event && e.hwnd == hwnd && e.object == OBJID_CLIENT && e.child == child) {
      ++count;
    }
  }
  return count;
}

// ---------------------------------------------------------------------------------------------
// Accessible objects

// Holds one COM reference.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Reset(); }
  void Reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }
  T** Out() {
    Reset();
    return &p_;
  }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

VARIANT Child(long id) {
  VARIANT v;
  ::VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

bool TakeObject(HWND hwnd, LONG object, Ref<IAccessible>& out) {
  return SUCCEEDED(::AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(object),
                                                __uuidof(IAccessible),
                                                reinterpret_cast<void**>(out.Out()))) &&
         out;
}

std::optional<std::wstring> TakeText(HRESULT result, BSTR text) {
  std::optional<std::wstring> out;
  if (result == S_OK && text != nullptr) out.emplace(text, ::SysStringLen(text));
  ::SysFreeString(text);
  return out;
}

std::optional<std::wstring> NameOf(IAccessible* object, long child) {
  BSTR text = nullptr;
  HRESULT result = object->get_accName(Child(child), &text);
  return TakeText(result, text);
}
std::optional<std::wstring> ValueOf(IAccessible* object, long child) {
  BSTR text = nullptr;
  HRESULT result = object->get_accValue(Child(child), &text);
  return TakeText(result, text);
}
std::optional<std::wstring> DefaultActionOf(IAccessible* object, long child) {
  BSTR text = nullptr;
  HRESULT result = object->get_accDefaultAction(Child(child), &text);
  return TakeText(result, text);
}

long Number(HRESULT result, VARIANT& value) {
  long out = result == S_OK && value.vt == VT_I4 ? value.lVal : -1;
  ::VariantClear(&value);
  return out;
}
long RoleOf(IAccessible* object, long child) {
  VARIANT role;
  ::VariantInit(&role);
  return Number(object->get_accRole(Child(child), &role), role);
}
long StateOf(IAccessible* object, long child) {
  VARIANT state;
  ::VariantInit(&state);
  return Number(object->get_accState(Child(child), &state), state);
}
long ChildCountOf(IAccessible* object) {
  long count = -1;
  return SUCCEEDED(object->get_accChildCount(&count)) ? count : -1;
}
std::optional<RECT> LocationOf(IAccessible* object, long child) {
  long x = 0, y = 0, w = 0, h = 0;
  if (object->accLocation(&x, &y, &w, &h, Child(child)) != S_OK) return std::nullopt;
  return RECT{x, y, x + w, y + h};
}
long HitTest(IAccessible* object, POINT point) {
  VARIANT hit;
  ::VariantInit(&hit);
  return Number(object->accHitTest(point.x, point.y, &hit), hit);
}
bool Press(IAccessible* object, long child) {
  return SUCCEEDED(object->accDoDefaultAction(Child(child)));
}

std::wstring Trim(std::wstring_view text) {
  std::size_t first = text.find_first_not_of(L' ');
  if (first == std::wstring_view::npos) return {};
  return std::wstring(text.substr(first, text.find_last_not_of(L' ') - first + 1));
}

std::string RectText(const std::optional<RECT>& rect) {
  if (!rect) return "(none)";
  char text[80];
  std::snprintf(text, sizeof(text), "(%ld,%ld %ldx%ld)", rect->left, rect->top,
                rect->right - rect->left, rect->bottom - rect->top);
  return text;
}

// ---------------------------------------------------------------------------------------------
// The program's windows

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  ::GetClassNameW(hwnd, name, 64);
  return name;
}

bool HasCaption(HWND hwnd) {
  return (::GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
}

// The first visible top-level window of the program's class that `accept` takes.
HWND FindWindowOf(const std::function<bool(HWND)>& accept) {
  struct Search {
    const std::function<bool(HWND)>* accept;
    HWND found;
  } search{&accept, nullptr};
  ::EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (ClassOf(hwnd) != kWindowClass || !::IsWindowVisible(hwnd) || !(*s->accept)(hwnd)) {
          return TRUE;
        }
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

RECT WindowRect(HWND hwnd) {
  RECT rect{};
  ::GetWindowRect(hwnd, &rect);
  return rect;
}

int ScreenDpi() {
  HDC screen = ::GetDC(nullptr);
  int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  return dpi;
}

// ---------------------------------------------------------------------------------------------
// The settings file and the remaining-time text

long DayNumber(local_days day) {
  return static_cast<long>((day - local_days{1899y / December / 30}).count());
}

local_seconds LocalNow() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  return local_days{year{now.wYear} / month{now.wMonth} / day{now.wDay}} + hours{now.wHour} +
         minutes{now.wMinute} + seconds{now.wSecond};
}

struct Settings {
  double targetDate = 0;
  std::int32_t insertAfter = -1;
  std::uint8_t language = 0;
};

bool WriteSettings(const Settings& settings) {
  char bytes[13];
  std::memcpy(bytes, &settings.targetDate, 8);
  std::memcpy(bytes + 8, &settings.insertAfter, 4);
  bytes[12] = static_cast<char>(settings.language);
  std::ofstream file(kSettingsFile, std::ios::binary | std::ios::trunc);
  file.write(bytes, sizeof(bytes));
  return static_cast<bool>(file);
}

std::optional<Settings> ReadSettings() {
  char bytes[14];
  std::ifstream file(kSettingsFile, std::ios::binary);
  file.read(bytes, sizeof(bytes));
  if (file.gcount() != 13) return std::nullopt;
  Settings settings;
  std::memcpy(&settings.targetDate, bytes, 8);
  std::memcpy(&settings.insertAfter, bytes + 8, 4);
  settings.language = static_cast<std::uint8_t>(bytes[12]);
  return settings;
}

// The sticker's text at `moment`: the time left until the target's midnight, less a second; the
// all-zero text from that midnight on.
std::wstring RemainingAt(local_seconds moment, long targetDay, const Language& words) {
  local_days today = floor<days>(moment);
  hh_mm_ss<seconds> time{moment - today};
  long left = targetDay - DayNumber(today);
  wchar_t text[128];
  const auto* u = words.units;
  if (left > 0) {
    std::swprintf(text, 128, L"%ld %ls %d %ls %d %ls %d %ls ", left - 1, u[0].data(),
                  23 - static_cast<int>(time.hours().count()), u[1].data(),
                  59 - static_cast<int>(time.minutes().count()), u[2].data(),
                  59 - static_cast<int>(time.seconds().count()), u[3].data());
  } else {
    std::swprintf(text, 128, L" 0 %ls 0 %ls 0 %ls 0 %ls", u[0].data(), u[1].data(), u[2].data(),
                  u[3].data());
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// The options dialog's controls

// The option buttons' captions, the same in both languages, by language code.
const std::wstring kOptionNames[] = {
    NameOf(options::kOptFrmDesign.controls[options::kLangOpt[0]].caption),
    NameOf(options::kOptFrmDesign.controls[options::kLangOpt[1]].caption)};

std::wstring TextOf(HWND hwnd) {
  // Asked of the control itself: the system keeps no text of its own for another process's list.
  wchar_t text[64] = {};
  DWORD_PTR length = 0;
  ::SendMessageTimeoutW(hwnd, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text), SMTO_BLOCK,
                        kStepTimeoutMs, &length);
  return text;
}

std::optional<std::wstring> ListName(HWND list) {
  Ref<IAccessible> object;
  if (!TakeObject(list, OBJID_CLIENT, object)) return std::nullopt;
  return NameOf(object.Get(), CHILDID_SELF);
}

// What a screen reader hears of each list, from the left: a combo box named by the language's
// words for it, with the item it shows as its value.
void CheckLists(Group& group, const std::vector<HWND>& lists, const Language& words) {
  for (std::size_t i = 0; i < lists.size() && i < std::size(words.lists); ++i) {
    std::string which = "list " + std::to_string(i + 1) + " ";
    Ref<IAccessible> list;
    if (!group.Expect(TakeObject(lists[i], OBJID_CLIENT, list), which + "has no object")) continue;
    long role = RoleOf(list.Get(), CHILDID_SELF);
    std::optional<std::wstring> name = NameOf(list.Get(), CHILDID_SELF);
    std::optional<std::wstring> value = ValueOf(list.Get(), CHILDID_SELF);
    std::wstring choice = TextOf(lists[i]);
    group.Expect(role == ROLE_SYSTEM_COMBOBOX, which + "role " + std::to_string(role));
    group.Expect(name == words.lists[i],
                 which + "name " + Quoted(name) + ", expected \"" + Utf8(words.lists[i]) + "\"");
    group.Expect(!choice.empty() && value == choice,
                 which + "value " + Quoted(value) + ", showing " + Quoted(choice));
    std::printf("  list %zu: combo box %s, role %ld, value %s\n", i + 1, Quoted(name).c_str(), role,
                Quoted(value).c_str());
  }
}

// Chooses an option button as a reader does, by its default action; where the system's object
// has none (Wine's), with the click a mouse gives.
bool Choose(HWND button) {
  Ref<IAccessible> object;
  if (TakeObject(button, OBJID_CLIENT, object) && Press(object.Get(), CHILDID_SELF)) return true;
  DWORD_PTR result = 0;
  return ::SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_BLOCK, kStepTimeoutMs, &result) != 0;
}

// ---------------------------------------------------------------------------------------------
// The checks

class Probe {
 public:
  Probe(const Settings& settings, const Language& words) : settings_(settings), words_(words) {}
  ~Probe() {
    if (process_ != nullptr) ::CloseHandle(process_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  int Run();

 private:
  bool FindSticker();
  void CheckClient();
  void CheckButtons(const char* group);
  void CheckValue();
  void CheckDockButton();
  void CheckOptionsDialog();
  void CheckAboutBox();
  void CheckKeyboard();
  void CheckExitButton();

  std::wstring_view ButtonName(long child, bool atLeft) const {
    switch (child) {
      case kDock:
        return atLeft ? words_.dockRight : words_.dockLeft;
      case kAbout:
        return words_.about;
      case kOptions:
        return words_.options;
      default:
        return words_.exit;
    }
  }
  long StickerLeft() const { return WindowRect(sticker_).left; }
  bool Pressed(long child) const {
    long state = StateOf(client_.Get(), child);
    return state >= 0 && (state & STATE_SYSTEM_PRESSED) != 0;
  }

  Settings settings_;
  const Language& words_;
  HWND sticker_ = nullptr;
  HANDLE process_ = nullptr;
  Ref<IAccessible> client_;
  bool atLeft_ = true;  // which end of the screen the sticker is at
};

bool Probe::FindSticker() {
  Group group("sticker found by its window class");
  bool found = WaitUntil(kStartTimeoutMs, [&] {
    sticker_ = FindWindowOf([](HWND hwnd) { return !HasCaption(hwnd); });
    return sticker_ != nullptr;
  });
  if (!group.Expect(found, "no borderless window of class MorvaneSticker.Window")) return false;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(sticker_, &pid);
  process_ = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  ::SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, &OnEvent, pid, 0,
                    WINEVENT_OUTOFCONTEXT);
  ::SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, &OnEvent, pid, 0,
                    WINEVENT_OUTOFCONTEXT);
  return group.Expect(TakeObject(sticker_, OBJID_CLIENT, client_),
                      "AccessibleObjectFromWindow(OBJID_CLIENT) gave no object");
}

void Probe::CheckClient() {
  Group group("sticker: name, role and children");
  std::optional<std::wstring> name = NameOf(client_.Get(), CHILDID_SELF);
  group.Expect(name == kProgramName, "name " + Quoted(name));
  long role = RoleOf(client_.Get(), CHILDID_SELF);
  group.Expect(role == ROLE_SYSTEM_CLIENT, "role " + std::to_string(role));
  long count = ChildCountOf(client_.Get());
  group.Expect(count == 4, "child count " + std::to_string(count));
  // Children are simple elements: no object of their own.
  IDispatch* child = nullptr;
  HRESULT result = client_->get_accChild(Child(1), &child);
  group.Expect(result == S_FALSE && child == nullptr, "child 1 came as an object");
  if (child != nullptr) child->Release();
}

// Each button: a push button named by its tooltip, pressed by its default action, focusable,
// at its place on the screen, and found there by a hit test.
void Probe::CheckButtons(const char* name) {
  Group group(name);
  const RECT sticker = WindowRect(sticker_);
  const int dpi = ScreenDpi();
  auto pixels = [dpi](int twips) { return ::MulDiv(twips, dpi, 1440); };
  for (long child = 1; child <= 4; ++child) {
    std::string which = "button " + std::to_string(child) + " ";
    long role = RoleOf(client_.Get(), child);
    group.Expect(role == ROLE_SYSTEM_PUSHBUTTON, which + "role " + std::to_string(role));
    std::optional<std::wstring> label = NameOf(client_.Get(), child);
    group.Expect(label == ButtonName(child, atLeft_), which + "name " + Quoted(label));
    std::optional<std::wstring> action = DefaultActionOf(client_.Get(), child);
    group.Expect(action && !action->empty(), which + "has no default action");
    long state = StateOf(client_.Get(), child);
    // The keyboard reaches every button; none has the focus until a later start hands over.
    group.Expect(
        state >= 0 && (state & STATE_SYSTEM_FOCUSABLE) &&
            !(state & (STATE_SYSTEM_PRESSED | STATE_SYSTEM_FOCUSED | STATE_SYSTEM_UNAVAILABLE)),
        which + "state " + std::to_string(state));
    const auto& place = kButtonPlaces[child - 1];
    RECT expected{sticker.left + pixels(place.left), sticker.top + pixels(place.top),
                  sticker.left + pixels(place.left + kButtonSize),
                  sticker.top + pixels(place.top + kButtonSize)};
    std::optional<RECT> location = LocationOf(client_.Get(), child);
    group.Expect(location && ::EqualRect(&*location, &expected),
                 which + "at " + RectText(location) + ", expected " + RectText(expected));
    POINT middle{(expected.left + expected.right) / 2, (expected.top + expected.bottom) / 2};
    long hit = HitTest(client_.Get(), middle);
    group.Expect(hit == child, which + "hit test gave " + std::to_string(hit));
  }
}

// The value is the text the sticker shows whenever it is read; on its own it is told at most
// once a minute (over three ticks, one value-change event at most), and the sticker, which takes
// no keyboard focus, is never reported focused, so that a reader does not speak each second.
void Probe::CheckValue() {
  Group group(
      "sticker: value is the remaining time when read, told at most once a minute, never focused");
  const long targetDay = static_cast<long>(settings_.targetDate);
  const bool running = targetDay > DayNumber(floor<days>(LocalNow()));
  std::size_t from = gEvents.size();
  for (int tick = 0; tick < 3; ++tick) {
    Observe(kTickMs);
    std::optional<std::wstring> value = ValueOf(client_.Get(), CHILDID_SELF);
    // The value is at most a tick old: the text of this second or of one before.
    local_seconds now = LocalNow();
    bool matches = false;
    for (int back = 0; back <= 2 && !matches; ++back) {
      matches = value == RemainingAt(now - seconds{back}, targetDay, words_);
    }
    group.Expect(matches, "value " + Quoted(value) + ", expected " +
                              Quoted(RemainingAt(now, targetDay, words_)));
  }
  std::size_t events = CountEvents(EVENT_OBJECT_VALUECHANGE, sticker_, CHILDID_SELF, from);
  if (running) {
    group.Expect(events <= 1, std::to_string(events) + " value-change events in three ticks");
  } else {
    group.Expect(events == 0, std::to_string(events) + " value-change events for a still text");
  }
  long state = StateOf(client_.Get(), CHILDID_SELF);
  group.Expect(state >= 0 && !(state & STATE_SYSTEM_FOCUSED), "the sticker is reported focused");
}

// The dock button's default action is its click: the press shows, the sticker moves to the other
// end, and the name follows the side.
void Probe::CheckDockButton() {
  {
    Group group("dock button: default action moves the sticker to the right end");
    const RECT before = WindowRect(sticker_);
    const long right = ::GetSystemMetrics(SM_CXSCREEN) - (before.right - before.left);
    std::size_t from = gEvents.size();
    group.Expect(Press(client_.Get(), kDock), "accDoDefaultAction failed");
    bool moved = WaitUntil(kStepTimeoutMs, [&] { return StickerLeft() == right; });
    group.Expect(moved, "sticker at x " + std::to_string(StickerLeft()) + ", expected " +
                            std::to_string(right));
    atLeft_ = !moved;
    group.Expect(WindowRect(sticker_).top == 0, "the sticker left the top edge");
    // Pressed and released, as the sunken picture showed and went; the release may reach the
    // probe after the move.
    auto states = [&] { return CountEvents(EVENT_OBJECT_STATECHANGE, sticker_, kDock, from); };
    WaitUntil(kStepTimeoutMs, [&] { return states() >= 2; });
    group.Expect(states() >= 2, std::to_string(states()) + " state-change events for the press");
    bool renamed = WaitUntil(kStepTimeoutMs, [&] {
      return CountEvents(EVENT_OBJECT_NAMECHANGE, sticker_, kDock, from) > 0;
    });
    group.Expect(renamed, "no name-change event for the dock button");
    group.Expect(!Pressed(kDock), "still pressed after the move");
  }
  CheckButtons("buttons after the move: names follow the side, places follow the sticker");
  {
    Group group("dock button: a second default action brings the sticker back");
    group.Expect(Press(client_.Get(), kDock), "accDoDefaultAction failed");
    bool back = WaitUntil(kStepTimeoutMs, [&] { return StickerLeft() == 0; });
    group.Expect(back, "sticker at x " + std::to_string(StickerLeft()));
    if (back) atLeft_ = true;
    WaitUntil(kStepTimeoutMs, [&] { return NameOf(client_.Get(), kDock) == words_.dockRight; });
    std::optional<std::wstring> name = NameOf(client_.Get(), kDock);
    group.Expect(name == words_.dockRight, "name " + Quoted(name));
  }
}

// The dialog's controls are the system's own: their names come from their captions, its title
// from the window. Which role each has is the system's business; Wine's standard objects call
// every control a client, so that role passes too. The lists have no caption: each is a combo box
// named in the language in force, which a switch in the dialog renames.
void Probe::CheckOptionsDialog() {
  Group group("options dialog: title and controls named; the sticker takes no input meanwhile");
  DWORD pid = 0;
  ::GetWindowThreadProcessId(sticker_, &pid);
  auto isDialog = [pid](HWND hwnd) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    return owner == pid && HasCaption(hwnd);
  };
  group.Expect(Press(client_.Get(), kOptions), "accDoDefaultAction failed");
  HWND dialog = nullptr;
  if (!group.Expect(WaitUntil(kStepTimeoutMs,
                              [&] {
                                dialog = FindWindowOf(isDialog);
                                return dialog != nullptr;
                              }),
                    "no dialog opened")) {
    return;
  }
  Ref<IAccessible> client;
  if (group.Expect(TakeObject(dialog, OBJID_CLIENT, client), "no client object")) {
    std::optional<std::wstring> title = NameOf(client.Get(), CHILDID_SELF);
    group.Expect(title && Trim(*title) == words_.dialogTitle, "title " + Quoted(title));
  }

  struct Expected {
    long role;
    std::wstring_view name;
    bool seen = false;
  };
  Expected expected[] = {{ROLE_SYSTEM_RADIOBUTTON, kOptionNames[0]},
                         {ROLE_SYSTEM_RADIOBUTTON, kOptionNames[1]},
                         {ROLE_SYSTEM_CHECKBUTTON, words_.onTop},
                         {ROLE_SYSTEM_PUSHBUTTON, words_.apply}};
  std::vector<HWND> children;
  std::vector<HWND> lists;
  HWND options[2] = {nullptr, nullptr};
  ::EnumChildWindows(
      dialog,
      [](HWND hwnd, LPARAM data) -> BOOL {
        if (::GetParent(hwnd) == ::GetAncestor(hwnd, GA_ROOT)) {
          reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  for (HWND hwnd : children) {
    if (ClassOf(hwnd) == L"ComboBox") {
      lists.push_back(hwnd);  // checked below, from the left
      continue;
    }
    Ref<IAccessible> control;
    if (!group.Expect(TakeObject(hwnd, OBJID_CLIENT, control), "a control without an object")) {
      continue;
    }
    long role = RoleOf(control.Get(), CHILDID_SELF);
    std::optional<std::wstring> name = NameOf(control.Get(), CHILDID_SELF);
    bool known = false;
    for (Expected& e : expected) {
      if (!e.seen && (role == e.role || role == ROLE_SYSTEM_CLIENT) && name &&
          Trim(*name) == e.name) {
        e.seen = known = true;
        break;
      }
    }
    group.Expect(known,
                 "unexpected control: role " + std::to_string(role) + ", name " + Quoted(name));
    for (int code = 0; code < 2; ++code) {
      if (TextOf(hwnd) == kOptionNames[code]) options[code] = hwnd;
    }
  }
  for (const Expected& e : expected) {
    group.Expect(e.seen, "no control named \"" + Utf8(e.name) + "\"");
  }
  std::sort(lists.begin(), lists.end(),
            [](HWND a, HWND b) { return WindowRect(a).left < WindowRect(b).left; });
  group.Expect(lists.size() == 3, std::to_string(lists.size()) + " lists");
  CheckLists(group, lists, words_);

  // The names follow the language at once, each with a name-change event, and come back with it.
  if (lists.size() == 3 && options[0] != nullptr && options[1] != nullptr) {
    Group switched("options dialog: the lists' names follow a language switch and back");
    const int code = settings_.language;
    const Language& other = Words(1 - code);
    for (const Language* words : {&other, &words_}) {
      std::size_t from = gEvents.size();
      switched.Expect(Choose(options[words == &words_ ? code : 1 - code]),
                      "the option button took no press");
      bool renamed = WaitUntil(kStepTimeoutMs, [&] {
        for (std::size_t i = 0; i < lists.size(); ++i) {
          if (ListName(lists[i]) != words->lists[i] ||
              CountEvents(EVENT_OBJECT_NAMECHANGE, lists[i], CHILDID_SELF, from) == 0) {
            return false;
          }
        }
        return true;
      });
      switched.Expect(renamed, "not every list was renamed to \"" + Utf8(words->lists[0]) +
                                   "\"… with a name-change event");
      CheckLists(switched, lists, *words);
    }
  }

  // Behind the modal dialog the options button stays pressed and no button takes a press.
  group.Expect(Pressed(kOptions), "the options button is not pressed while its dialog is open");
  long state = StateOf(client_.Get(), kDock);
  group.Expect(state >= 0 && (state & STATE_SYSTEM_UNAVAILABLE),
               "the dock button is available behind the modal dialog");
  Press(client_.Get(), kDock);

  ::PostMessageW(dialog, WM_CLOSE, 0, 0);
  bool closed = WaitUntil(kStepTimeoutMs,
                          [&] { return FindWindowOf(isDialog) == nullptr && !Pressed(kOptions); });
  group.Expect(closed, "the dialog did not close, or its button stayed pressed");
  // The press behind the dialog would have moved the sticker in the run that just ended.
  group.Expect(StickerLeft() == 0 && !Pressed(kDock),
               "a press behind the modal dialog moved the sticker");
  // The sticker is active again, and still not focused.
  long self = StateOf(client_.Get(), CHILDID_SELF);
  group.Expect(self >= 0 && !(self & STATE_SYSTEM_FOCUSED),
               "the sticker is reported focused after the dialog closed");
}

// The about box's texts, links and exit button; a screen reader that still holds the box's
// object after it closed gets an error, and the program runs on.
void Probe::CheckAboutBox() {
  Group group("about box: title, captions, links and exit button");
  DWORD pid = 0;
  ::GetWindowThreadProcessId(sticker_, &pid);
  auto isAbout = [this, pid](HWND hwnd) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    return owner == pid && hwnd != sticker_ && !HasCaption(hwnd);
  };
  group.Expect(Press(client_.Get(), kAbout), "accDoDefaultAction failed");
  HWND about = nullptr;
  if (!group.Expect(WaitUntil(kStepTimeoutMs,
                              [&] {
                                about = FindWindowOf(isAbout);
                                return about != nullptr;
                              }),
                    "no about box opened")) {
    return;
  }
  Ref<IAccessible> box;
  if (!group.Expect(TakeObject(about, OBJID_CLIENT, box), "no client object")) return;

  const struct {
    long role;
    std::wstring_view name;
  } expected[] = {
      {ROLE_SYSTEM_STATICTEXT, kAboutTitle},
      {ROLE_SYSTEM_PUSHBUTTON, Words(0).exit},  // the same in both languages
      {ROLE_SYSTEM_STATICTEXT, words_.emailCaption},
      {ROLE_SYSTEM_LINK, kEmail},
      {ROLE_SYSTEM_STATICTEXT, words_.homepageCaption},
      {ROLE_SYSTEM_LINK, kHomepage},
      {ROLE_SYSTEM_STATICTEXT, kCredit},
  };
  constexpr long kExpectedCount = static_cast<long>(std::size(expected));
  long count = ChildCountOf(box.Get());
  group.Expect(count == kExpectedCount, "child count " + std::to_string(count));
  const RECT window = WindowRect(about);
  long exitChild = 0;
  for (long child = 1; child <= std::min(count, kExpectedCount); ++child) {
    std::string which = "child " + std::to_string(child) + " ";
    const auto& e = expected[child - 1];
    long role = RoleOf(box.Get(), child);
    std::optional<std::wstring> name = NameOf(box.Get(), child);
    group.Expect(role == e.role && name == e.name,
                 which + "role " + std::to_string(role) + " name " + Quoted(name));
    if (e.role == ROLE_SYSTEM_PUSHBUTTON) exitChild = child;
    if (e.role == ROLE_SYSTEM_LINK) {
      long state = StateOf(box.Get(), child);
      group.Expect(state >= 0 && (state & STATE_SYSTEM_LINKED), which + "not linked");
      std::optional<std::wstring> action = DefaultActionOf(box.Get(), child);
      group.Expect(action && !action->empty(), which + "has no default action");
    }
    std::optional<RECT> location = LocationOf(box.Get(), child);
    RECT inside{};
    group.Expect(location && ::IntersectRect(&inside, &*location, &window) &&
                     ::EqualRect(&inside, &*location),
                 which + "at " + RectText(location) + ", outside the box");
  }
  if (!group.Expect(exitChild > 0, "no exit button")) return;

  group.Expect(Press(box.Get(), exitChild), "exit: accDoDefaultAction failed");
  bool closed = WaitUntil(kStepTimeoutMs, [&] { return !::IsWindowVisible(about); });
  group.Expect(closed, "the about box did not close");
  if (closed) {
    long after = 0;
    HRESULT result = box->get_accChildCount(&after);
    group.Expect(FAILED(result), "the closed box's object still answers");
  }
  group.Expect(ChildCountOf(client_.Get()) == 4, "the sticker no longer answers");
}

// A second start in the program's folder hands over to it and ends with status 0: the sticker's
// first button takes the focus, which a reader hears as a focus event on that child, and Tab
// moves it on to the next; Escape takes it away. The sticker itself is never focused.
void Probe::CheckKeyboard() {
  Group group(
      "keyboard: a second start hands over; the focus event on the first button and on "
      "the one Tab reaches");
  DWORD pid = 0;
  ::GetWindowThreadProcessId(sticker_, &pid);
  wchar_t path[MAX_PATH + 1] = {};
  DWORD length = MAX_PATH + 1;
  HANDLE program = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  const bool named = program != nullptr && ::QueryFullProcessImageNameW(program, 0, path, &length);
  if (program != nullptr) ::CloseHandle(program);
  if (!group.Expect(named, "the program's path could not be read")) return;
  const std::size_t from = gEvents.size();
  // In the probe's working folder, which is the program's.
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION second{};
  if (!group.Expect(::CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                     &startup, &second) != FALSE,
                    "the second start failed")) {
    return;
  }
  const bool ended = WaitUntil(
      kStartTimeoutMs, [&] { return ::WaitForSingleObject(second.hProcess, 0) == WAIT_OBJECT_0; });
  DWORD code = 1;
  ::GetExitCodeProcess(second.hProcess, &code);
  ::CloseHandle(second.hThread);
  ::CloseHandle(second.hProcess);
  group.Expect(ended && code == 0,
               "the second start " +
                   std::string(ended ? "ended with " + std::to_string(code) : "still runs"));
  auto focused = [&](long child) {
    return CountEvents(EVENT_OBJECT_FOCUS, sticker_, child, from) > 0 &&
           (StateOf(client_.Get(), child) & STATE_SYSTEM_FOCUSED) != 0;
  };
  group.Expect(WaitUntil(kStepTimeoutMs, [&] { return focused(kDock); }),
               "no focus event on the dock button after the second start");
  // The key as the system queues it for the sticker, which has the keyboard focus.
  ::PostMessageW(sticker_, WM_KEYDOWN, VK_TAB, 1);
  group.Expect(WaitUntil(kStepTimeoutMs, [&] { return focused(kAbout); }),
               "no focus event on the about button after Tab");
  long self = StateOf(client_.Get(), CHILDID_SELF);
  group.Expect(self >= 0 && !(self & STATE_SYSTEM_FOCUSED), "the sticker is reported focused");
  ::PostMessageW(sticker_, WM_KEYDOWN, VK_ESCAPE, 1);
  group.Expect(WaitUntil(kStepTimeoutMs,
                         [&] {
                           const long about = StateOf(client_.Get(), kAbout);
                           return about >= 0 && !(about & STATE_SYSTEM_FOCUSED);
                         }),
               "the about button stays focused after Escape");
}

void Probe::CheckExitButton() {
  Group group("exit button: default action ends the program");
  group.Expect(Press(client_.Get(), kExit), "accDoDefaultAction failed");
  bool ended = WaitUntil(kStepTimeoutMs, [&] {
    return process_ != nullptr && ::WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
  });
  group.Expect(ended, "the program still runs");
  if (ended) {
    long count = 0;
    group.Expect(FAILED(client_->get_accChildCount(&count)),
                 "the ended program's object still answers");
  }
}

int Probe::Run() {
  if (!FindSticker()) return 1;
  CheckClient();
  CheckButtons("buttons: role, name, state and place");
  CheckValue();
  CheckDockButton();
  CheckOptionsDialog();
  CheckAboutBox();
  CheckKeyboard();
  // The program is left running after a failure, for the runner's screenshot.
  if (gFailures == 0) CheckExitButton();
  return gFailures == 0 ? 0 : 1;
}

int Usage() {
  std::fputs("usage: a11y_probe settings LANGUAGE DAYS | a11y_probe check\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "settings") {
    Settings settings;
    settings.language = static_cast<std::uint8_t>(std::atoi(argv[2]));
    settings.targetDate =
        static_cast<double>(DayNumber(floor<days>(LocalNow())) + std::atol(argv[3]));
    return WriteSettings(settings) ? 0 : 1;
  }
  if (argc != 2 || std::string_view(argv[1]) != "check") return Usage();
  std::optional<Settings> settings = ReadSettings();
  if (!settings || settings->language > 1) {
    std::puts("FAIL setup: no 13-byte Quelbin.dat with language 0 or 1 here");
    return 1;
  }
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  int result = Probe(*settings, Words(settings->language)).Run();
  std::printf("%s\n", gFailures == 0 ? "all checks passed" : "some checks failed");
  ::CoUninitialize();
  return result;
}
