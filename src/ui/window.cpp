// The window model: control state from the design, the rules every backend shares (places inside
// frames, what is showing, the tick guard), lifetimes, and the raising of events.
#include "ui/window.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <utility>

#include "ui/accessible_tree.h"
#include "ui/backend.h"

namespace ui {
namespace {

Backend* gBackend = nullptr;
// The owner of every window, in creation order. A closed window stays here until no event of it
// runs, then it and its peer are freed together.
std::vector<std::unique_ptr<Window>> gWindows;
// The accessible names given, by design row: they outlive their window, and a window created
// afresh takes them up.
std::vector<std::pair<const ControlDesign*, std::string>> gAccessibleNames;
// The windows shown modal whose run has not returned, innermost last.
std::vector<Window*> gModal;
// The window whose own key order had the focus when the outermost modal run began: it takes the
// keyboard back when that run's window closes.
Window* gKeyed = nullptr;

void GiveKeyboardBack(Window* keyed) {
  if (keyed == nullptr || keyed->Closed() || !HasKeyFocus(*keyed, FocusOf(*keyed))) return;
  if (Peer* peer = PeerOf(*keyed)) peer->TakeKeyboard();
}

// Once for each modal run: as its window closes, or as the run returns when the window was never
// closed; a second hand-back would ask the system for the activation again.
void GiveKeyboardBack() {
  GiveKeyboardBack(std::exchange(gKeyed, nullptr));
}

// The live window other than `except` whose own key order has the focus; nullptr for none.
Window* KeyedWindow(const Window* except) {
  Window* keyed = nullptr;
  for (const auto& window : gWindows) {
    if (window.get() != except && !window->Closed() && HasKeyFocus(*window, FocusOf(*window))) {
      keyed = window.get();
    }
  }
  return keyed;
}

// `window` is one of the live windows (a pointer kept across events may outlive its window).
bool IsLive(const Window* window) {
  return std::any_of(gWindows.begin(), gWindows.end(),
                     [window](const auto& live) { return live.get() == window; });
}

// A row is matched by the address of its ControlDesign, so windows of one design share the name.
// Null when none was given. The pointer leads into the vector and is good only until another name
// is added.
std::string* GivenName(const ControlDesign* design) {
  auto row = std::find_if(gAccessibleNames.begin(), gAccessibleNames.end(),
                          [design](const auto& given) { return given.first == design; });
  return row == gAccessibleNames.end() ? nullptr : &row->second;
}

// Texts are assigned in place, reusing their storage; false when the text was that already, so
// that an unchanged text costs the peer nothing (the sticker sets its text on every refresh). A
// text that outgrows its storage gets room for any one-line text at once, so that a text that
// changes all day (one digit more when the day count or an hour gains one) allocates only once.
constexpr std::size_t kTextRoom = 64;

bool AssignText(std::string& target, std::string_view text) {
  if (target == text) return false;
  // A 20-character text that does not fit reserves max(20, 64) = 64 characters, one of 100
  // reserves 100.
  if (text.size() > target.capacity()) target.reserve(std::max(text.size(), kTextRoom));
  target.assign(text);
  return true;
}

// A design's containers are frames listed in the same table, and every chain of them ends at the
// window: the walks below rely on it and need no guard of their own.
void CheckContainers(const WindowDesign& design) {
  const auto count = static_cast<int>(design.controls.size());
  for (int id = 0; id < count; ++id) {
    int depth = 0;
    for (int k = design.controls[static_cast<std::size_t>(id)].container; k >= 0;
         k = design.controls[static_cast<std::size_t>(k)].container) {
      // The range test comes first because the next one indexes with k. The depth test ends a
      // cycle: among 3 controls a chain can pass at most 3 different ones, so a fourth step means
      // that it repeats itself.
      if (k >= count || design.controls[static_cast<std::size_t>(k)].kind != Kind::Frame ||
          ++depth > count) {
        throw ProgramError(std::string(design.name) + ": control " + std::to_string(id) +
                           " lies in no frame of the window");
      }
    }
  }
}

// An empty `kind` leaves its word out: control 9 of ClockFrm gives "ClockFrm: no control 9".
[[noreturn]] void NoSuchIndex(std::string_view owner, std::string_view what, std::string_view kind,
                              int index) {
  std::string message(owner);
  message.append(": no ").append(what);
  if (!kind.empty()) message.append(" ").append(kind);
  message.append(" ").append(std::to_string(index));
  throw ProgramError(std::move(message));
}

// Element `index` of `items`; an index outside them is a misuse of the window services, told in
// the words `owner`, `what` and `kind` ("ClockFrm: no ActImg index 7"), which cost nothing until
// then.
template <class Items>
auto& Checked(Items& items, int index, std::string_view owner, std::string_view what,
              std::string_view kind = {}) {
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
    NoSuchIndex(owner, what, kind, index);
  }
  // The result refers to the element itself, and is const when `items` is, so one template serves
  // both State overloads, the id arrays and the combo box items.
  return items[static_cast<std::size_t>(index)];
}

}  // namespace

// The model's side of a window, for the functions of ui/backend.h.
struct WindowAccess {
  static int& Focus(Window& w) { return w.focus_; }
  static int Focus(const Window& w) { return w.focus_; }
  static Peer* PeerOf(const Window& w) { return w.peer_.get(); }
  static ControlState& State(Window& w, int id) { return w.State(id); }
  static const ControlState& State(const Window& w, int id) { return w.State(id); }
  static int Count(const Window& w) { return static_cast<int>(w.controls_.size()); }
  static int& Events(Window& w) { return w.events_; }
  static MoveBack& MoveBackOf(Window& w) { return *w.moveBack_; }
  static void Place(Window& w, Twips left, Twips top, Twips width, Twips height) {
    w.left_ = left;
    w.top_ = top;
    w.width_ = width;
    w.height_ = height;
  }
  static void Click(Window& w, int id) { w.Click(id); }
  static void MouseMove(Window& w, int id) { w.MouseMove(id); }
  static void KeyDown(Window& w, Key key, int shift) { w.KeyDown(key, shift); }
  static void LostFocus(Window& w) { w.LostFocus(); }
  static Window*& KeyedFrom(Window& w) { return w.keyedFrom_; }
  static void Tick(Window& w, int id) { w.Tick(id); }
  static void DisplayChanged(Window& w) { w.DisplayChanged(); }
  static void Load(Window& w) { w.Load(); }
  // The window's own key order moves the focus: the peer redraws the marks of both controls.
  static void MoveKeyFocus(Window& w, int id) {
    const int from = std::exchange(w.focus_, id);
    if (from == id) return;
    if (w.peer_ && !w.closed_) {
      if (from >= 0) w.peer_->ControlChanged(from, Property::Focus);
      if (id >= 0) w.peer_->ControlChanged(id, Property::Focus);
    }
    accessible::ControlChanged(w, id, Property::Focus, from);
  }

  // Frees a closed window once the last event of it has returned.
  static void ReleaseIfDone(Window& w) {
    // Both conditions count: an open window stays however idle it is, and a closed one waits for
    // the last hold on it.
    if (!w.closed_ || w.events_ > 0) return;
    auto it = std::find_if(gWindows.begin(), gWindows.end(),
                           [&w](const std::unique_ptr<Window>& p) { return p.get() == &w; });
    // Not in the list means that someone else owns the window: it was never adopted, or
    // DestroyAllWindows has taken the list over and is freeing it.
    if (it == gWindows.end()) return;
    // Taken out before the erase, so the destructor runs at the end of this block, when the list
    // is whole again. `w` is dangling after that.
    std::unique_ptr<Window> owned = std::move(*it);
    gWindows.erase(it);
  }
};

// --- the backend and the services ---------------------------------------------------------------

void SetBackend(Backend* backend) {
  // The backend is not owned and has to outlive its use here. After a null, TheBackend throws
  // until another is installed.
  gBackend = backend;
}

Backend& TheBackend() {
  if (gBackend == nullptr) throw ProgramError("no window backend installed");
  return *gBackend;
}

Area Screen() {
  return TheBackend().Screen();
}

void MsgBox(std::string_view prompt, std::string_view title) {
  TheBackend().ShowMessage(prompt, title);
}

void OpenTarget(std::string_view target) {
  TheBackend().OpenTarget(target);
}

void SetStacking(Window& window, Stacking stacking) {
  // A closed window may still be held by a running event, so a late call is dropped here.
  if (window.Closed()) return;
  TheBackend().SetStacking(window, stacking);
}

void End() {
  TheBackend().End();
  std::abort();  // not reached; compilers do not see Backend::End's [[noreturn]] through the call
}

LocalMoment Now() {
  return TheBackend().Now();
}

bool HandOver(std::string_view key) {
  return TheBackend().HandOver(key);
}

// --- the registry ----------------------------------------------------------------------------

void Adopt(std::unique_ptr<Window> window) {
  // Ownership passes to the list. Freeing after a close looks the window up there, so a window
  // that was never adopted is not freed by it.
  gWindows.push_back(std::move(window));
}

// A snapshot without ownership: the caller may close windows while walking it, but a window closed
// on the way may be freed already, and its pointer must not be used again.
std::vector<Window*> LiveWindows() {
  std::vector<Window*> live;
  for (const auto& window : gWindows) {
    if (!window->Closed()) live.push_back(window.get());
  }
  return live;
}

// The earliest created wins when several share the name. A closed window that is still held is
// passed over, so its successor of the same name is found.
Window* WindowNamed(std::string_view name) {
  for (const auto& window : gWindows) {
    if (!window->Closed() && window->Design().name == name) return window.get();
  }
  return nullptr;
}

void DestroyAllWindows() {
  std::vector<std::unique_ptr<Window>> all = std::move(gWindows);
  gWindows.clear();
  while (!all.empty()) all.pop_back();  // the latest first, as a program's end would
  gAccessibleNames.clear();
  gModal.clear();
  gKeyed = nullptr;
}

// Holds nest: a click handler that runs a modal dialog, whose events take holds of their own,
// keeps its window until the outermost hold ends.
HoldWindow::HoldWindow(Window& window) : window_(window) {
  ++WindowAccess::Events(window_);
}

HoldWindow::~HoldWindow() {
  // The count must drop before the test: the last hold takes it from 1 to 0, and a closed window
  // is freed right here. Code after the end of a hold may not assume that the window still exists.
  --WindowAccess::Events(window_);
  WindowAccess::ReleaseIfDone(window_);
}

// --- reading the model -------------------------------------------------------------------------

int ControlCount(const Window& window) {
  return WindowAccess::Count(window);
}

const ControlState& StateOf(const Window& window, int id) {
  return WindowAccess::State(window, id);
}

// Name and index must both match, because the members of a control array share one name. Gives -1
// when nothing matches.
int FindControl(const Window& window, std::string_view name, int index) {
  for (int id = 0; id < ControlCount(window); ++id) {
    const ControlDesign& d = *StateOf(window, id).design;
    if (d.name == name && d.index == index) return id;
  }
  return -1;
}

int FocusOf(const Window& window) {
  return WindowAccess::Focus(window);
}

namespace {

bool InKeyOrder(const ControlDesign& design) {
  return design.kind == Kind::Image && design.tabIndex >= 0;
}

}  // namespace

bool HasKeyOrder(const Window& window) {
  for (int id = 0; id < ControlCount(window); ++id) {
    if (InKeyOrder(*StateOf(window, id).design)) return true;
  }
  return false;
}

// Walked with the tab indexes times `step`, so that both directions look for the least one above
// the current, or with none above it the least of all.
int NextInKeyOrder(const Window& window, int from, int step) {
  const bool inOrder =
      from >= 0 && from < ControlCount(window) && InKeyOrder(*StateOf(window, from).design);
  const int current = inOrder ? step * StateOf(window, from).design->tabIndex : INT_MIN;
  int next = -1, nextKey = 0, first = -1, firstKey = 0;
  for (int id = 0; id < ControlCount(window); ++id) {
    const ControlDesign& design = *StateOf(window, id).design;
    if (!InKeyOrder(design)) continue;
    const int key = step * design.tabIndex;
    if (key > current && (next < 0 || key < nextKey)) {
      next = id;
      nextKey = key;
    }
    if (first < 0 || key < firstKey) {
      first = id;
      firstKey = key;
    }
  }
  return next >= 0 ? next : first;
}

bool HasKeyFocus(const Window& window, int id) {
  return id >= 0 && id == FocusOf(window) && InKeyOrder(*StateOf(window, id).design);
}

Peer* PeerOf(const Window& window) {
  return WindowAccess::PeerOf(window);
}

// Zero when there is no peer; the Win32 peer also gives zero until its native window is made.
std::intptr_t HandleOf(const Window& window) {
  const Peer* peer = PeerOf(window);
  return peer != nullptr ? peer->Handle() : 0;
}

// Places are relative to the container, so the offsets of all frames around are added: left 100 in
// a frame at 300, itself in a frame at 50, gives 450. The size stays as it is, with no clipping.
Area AbsolutePlace(const Window& window, int id) {
  const ControlState& state = StateOf(window, id);
  Area area{state.left, state.top, state.width, state.height};
  for (int k = state.design->container; k >= 0; k = StateOf(window, k).design->container) {
    area.left += StateOf(window, k).left;
    area.top += StateOf(window, k).top;
  }
  return area;
}

// The part of the window in which the control can be seen, its own place not considered. In a
// window 3000 wide, a frame at left 2500 and 1000 wide leaves a clip from 2500, 500 wide. Once
// empty, the clip stays empty through the outer frames.
Area ContainerClip(const Window& window, int id) {
  Area clip{0, 0, window.Width(), window.Height()};
  for (int k = StateOf(window, id).design->container; k >= 0;
       k = StateOf(window, k).design->container) {
    clip = Intersect(clip, AbsolutePlace(window, k));
  }
  return clip;
}

// A hidden frame hides its contents without touching their own flags, so they come back as they
// were when it is shown again. Whether the window itself is shown does not count here.
bool Showing(const Window& window, int id) {
  for (int k = id; k >= 0; k = StateOf(window, k).design->container) {
    if (!StateOf(window, k).visible) return false;
  }
  return true;
}

// False does not yet mean a native control: a Timer is not windowless by this test either, so
// callers have to rule it out themselves.
bool IsWindowless(Kind kind) {
  return kind == Kind::Image || kind == Kind::Label || kind == Kind::Frame;
}

bool HoldsNativeControls(const Window& window, int id) {
  if (StateOf(window, id).design->kind != Kind::Frame) return false;
  for (int other = 0; other < ControlCount(window); ++other) {
    const ControlDesign& design = *StateOf(window, other).design;
    if (IsWindowless(design.kind) || design.kind == Kind::Timer) continue;
    // The whole chain is climbed, so a control two frames deep counts for both frames. Its
    // visibility is not asked.
    for (int k = design.container; k >= 0; k = StateOf(window, k).design->container) {
      if (k == id) return true;
    }
  }
  return false;
}

// The smallest bitmap that covers the wanted size in both directions: of 16, 32 and 48 square, a
// wish for 20 by 20 gives 32. Between equal areas the first listed stays. The result points into
// `picture`, and is null only when that has no sizes.
const resources::Bitmap* BestSize(const resources::PictureData& picture, int width, int height) {
  const resources::Bitmap* best = nullptr;
  for (const resources::Bitmap& size : picture.sizes) {
    if (size.width >= width && size.height >= height &&
        (best == nullptr || size.width * size.height < best->width * best->height)) {
      best = &size;
    }
  }
  // None is large enough: the first listed is taken, whatever its size.
  if (best == nullptr && !picture.sizes.empty()) best = &picture.sizes.front();
  return best;
}

std::string FatalText(std::string_view what) {
  return "Morvane Sticker has to close after an internal error:\n\n" + std::string(what);
}

std::string ShownCaption(std::string_view caption) {
  std::string shown;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

// A click needs press and release on the same image or label. The sign is tested because a press
// and a release that both hit no control give -1 twice, which would otherwise pass as equal.
int ClickOf(const Window& window, int down, int up) {
  if (up < 0 || up != down) return -1;
  const Kind kind = StateOf(window, up).design->kind;
  return kind == Kind::Image || kind == Kind::Label ? up : -1;
}

// Areas that only touch are empty too: 0 to 100 and 100 to 200 give left 100 with width 0. A
// negative size never comes out.
Area Intersect(const Area& a, const Area& b) {
  const Twips left = std::max(a.left, b.left);
  const Twips top = std::max(a.top, b.top);
  const Twips right = std::min(a.Right(), b.Right());
  const Twips bottom = std::min(a.Bottom(), b.Bottom());
  if (right <= left || bottom <= top) return Area{left, top, 0, 0};
  return Area{left, top, right - left, bottom - top};
}

bool UserMayMove(const Window& window) {
  return window.Design().border != Border::None;
}

bool IsDialog(const Window& window) {
  return window.Design().border == Border::FixedDialog;
}

bool IsDock(const Window& window) {
  return window.Design().border == Border::None &&
         window.Design().startPosition == StartPosition::Manual;
}

MoveBack& MoveBackOf(Window& window) {
  return WindowAccess::MoveBackOf(window);
}

// Tells whether moving back is worth another try. Refusals at the same spot add up; one at another
// spot starts again at 1. If kAttempts were 3, the first three at one spot would give true and the
// fourth false, and it stays false until the state is reset elsewhere. Without a limit, the
// program and a stubborn window manager would move the window back and forth forever.
bool MoveBack::Refused(int x, int y) {
  if (givenUp_) return false;
  if (refusals_ > 0 && x == refusedX_ && y == refusedY_) {
    ++refusals_;
  } else {
    refusals_ = 1;
    refusedX_ = x;
    refusedY_ = y;
  }
  if (refusals_ > kAttempts) givenUp_ = true;
  return !givenUp_;
}

// --- the window ----------------------------------------------------------------------------------

Window::Window(const WindowDesign& design)
    : design_(&design),
      moveBack_(std::make_unique<MoveBack>()),
      caption_(design.caption),
      width_(design.width),
      height_(design.height) {
  CheckContainers(design);
  controls_.reserve(design.controls.size());
  for (const ControlDesign& d : design.controls) {
    ControlState c;
    c.design = &d;
    c.left = d.left;
    c.top = d.top;
    c.width = d.width;
    c.height = d.height;
    c.caption = std::string(d.caption);
    c.tooltip = std::string(d.tooltip);
    c.fore = d.fore;
    c.bold = d.font.bold;
    c.visible = d.visible;
    c.picture = d.picture;
    for (std::string_view item : d.items) c.items.emplace_back(item);
    c.value = d.value;
    c.timerEnabled = d.kind == Kind::Timer && d.enabled;
    if (const std::string* name = GivenName(&d)) c.accessibleName = *name;
    controls_.push_back(std::move(c));
  }
}

Window::~Window() {
  accessible::Forget(*this);
  peer_.reset();
  if (slot_ != nullptr && *slot_ == this) *slot_ = nullptr;
}

ControlState& Window::State(int id) {
  return Checked(controls_, id, design_->name, "control");
}

const ControlState& Window::State(int id) const {
  return Checked(controls_, id, design_->name, "control");
}

int Window::ControlIndex(int id) const {
  return State(id).design->index;
}

// Turns an array index into a control id. The first member supplies the array's name for the error
// text; an empty array has none to ask, hence the general words.
int Window::ArrayMember(std::span<const int> ids, int index) const {
  const std::string_view name = ids.empty() ? "control array" : State(ids.front()).design->name;
  return Checked(ids, index, design_->name, name, "index");
}

void Window::Create() {
  // Load may close the window, which would free it in the middle of this method. With the hold it
  // goes at the end, so a caller cannot take for granted that the window is still there.
  HoldWindow hold(*this);
  // The peer must exist before Load, so that it hears of the changes Load makes.
  peer_ = TheBackend().CreatePeer(*this);
  Load();
}

void Window::Show() {
  if (closed_) return;
  const bool appears = !shown_;
  shown_ = true;
  if (appears) accessible::Shown(*this);
  // Opened from another window's own key order, this window gives the keyboard back to it as it
  // closes, as a modal dialog does: the window manager would hand the activation to another
  // program's window, since it gives none to the sticker by itself.
  if (appears && gModal.empty()) keyedFrom_ = KeyedWindow(this);
  if (peer_) peer_->Show();
}

void Window::ShowModal() {
  if (closed_) return;
  HoldWindow hold(*this);  // keeps this object alive until the modal run has returned
  const bool appears = !shown_;
  shown_ = true;
  modal_ = true;
  if (appears) accessible::Shown(*this);
  // Off the list also when the run is unwound (the headless backend ends a program that way).
  struct ModalRun {
    Window* window;
    explicit ModalRun(Window* w) : window(w) { gModal.push_back(w); }
    ~ModalRun() { std::erase(gModal, window); }
    ModalRun(const ModalRun&) = delete;
    ModalRun& operator=(const ModalRun&) = delete;
  } run(this);
  // A dialog opened from a window's own key order (Enter on the sticker's options button) gives
  // the keyboard back to that window as it closes: the system would hand the activation to the
  // dialog's owner, which a keyboard user cannot reach, or a window manager to another program.
  const bool outermost = gModal.size() == 1;
  std::optional<HoldWindow> holdKeyed;
  if (outermost) {
    gKeyed = KeyedWindow(this);
    if (gKeyed != nullptr) holdKeyed.emplace(*gKeyed);
  }
  TheBackend().RunModal(*this);
  modal_ = false;
  if (outermost) GiveKeyboardBack();
}

void Window::Close() {
  if (closed_) return;
  closed_ = true;
  accessible::Closed(*this);
  shown_ = false;
  for (ControlState& c : controls_) c.timerEnabled = false;
  if (slot_ != nullptr && *slot_ == this) *slot_ = nullptr;
  // Before the dialog goes, so that the system finds the focus elsewhere already.
  if (modal_ && gModal.size() == 1 && gModal.front() == this) GiveKeyboardBack();
  if (Window* keyed = std::exchange(keyedFrom_, nullptr); !modal_ && IsLive(keyed)) {
    GiveKeyboardBack(keyed);
  }
  if (peer_) peer_->Hide();
  WindowAccess::ReleaseIfDone(*this);  // no event of it runs: freed now
}

// Serves the caption as well as the place: the peer is not told what changed and compares for
// itself.
void Window::PlaceChanged() {
  if (peer_ && !closed_) peer_->WindowChanged();
}

// The program's own place: what the system refused before counts no more.
void Window::PlacedByProgram() {
  moveBack_->Forget();
  PlaceChanged();
}

void Window::SetLeft(Twips left) {
  left_ = left;
  PlacedByProgram();
}

void Window::SetTop(Twips top) {
  top_ = top;
  PlacedByProgram();
}

void Window::SetWidth(Twips width) {
  width_ = width;
  PlacedByProgram();
}

void Window::SetHeight(Twips height) {
  height_ = height;
  PlacedByProgram();
}

void Window::SetCaption(std::string_view text) {
  caption_ = std::string(text);
  PlaceChanged();
}

void Window::Changed(int id, Property what) {
  const int from = focus_;
  if (what == Property::Focus) focus_ = id;
  if (peer_ && !closed_) peer_->ControlChanged(id, what);
  accessible::ControlChanged(*this, id, what, from);
}

// --- input -------------------------------------------------------------------------------------

namespace input {

void Click(Window& window, int id) {
  // Taken before the handler runs, which may close the window; the freeing then waits for the end
  // of this function. The other functions that raise events follow the same pattern.
  HoldWindow hold(window);
  if (!window.Closed()) WindowAccess::Click(window, id);
}

void MouseMove(Window& window, int id) {
  HoldWindow hold(window);
  if (!window.Closed()) WindowAccess::MouseMove(window, id);
}

void Select(Window& window, int id, int listIndex) {
  ControlState& c = WindowAccess::State(window, id);
  if (listIndex < -1 || listIndex >= static_cast<int>(c.items.size()) || c.listIndex == listIndex) {
    return;
  }
  c.listIndex = listIndex;
  accessible::ControlChanged(window, id, Property::ListIndex);
}

void SetCheck(Window& window, int id, int value) {
  int& state = WindowAccess::State(window, id).value;
  if (state == (value != 0 ? 1 : 0)) return;
  state = value != 0 ? 1 : 0;
  accessible::ControlChanged(window, id, Property::Value);
}

// Goes the same way as a choice made by code, so the rest of the array is cleared and Click
// raised. A button that is chosen already raises nothing.
void ChooseOption(Window& window, int id) {
  HoldWindow hold(window);
  if (!window.Closed()) OptionButton(window, id).SetValue(true);
}

void Focus(Window& window, int id) {
  const int from = std::exchange(WindowAccess::Focus(window), id);
  if (from != id) accessible::ControlChanged(window, id, Property::Focus, from);
}

bool KeyDown(Window& window, Key key, int shift) {
  HoldWindow hold(window);
  if (window.Closed()) return false;
  if (window.Design().keyPreview) {
    WindowAccess::KeyDown(window, key, shift);
    return false;
  }
  if (!HasKeyOrder(window) || (shift & (kCtrlMask | kAltMask)) != 0) return false;
  const int focus = FocusOf(window);
  int step = 0;
  switch (key) {
    case Key::Tab:
      step = (shift & kShiftMask) != 0 ? -1 : 1;
      break;
    case Key::Right:
    case Key::Down:
      step = 1;
      break;
    case Key::Left:
    case Key::Up:
      step = -1;
      break;
    case Key::Return:
    case Key::Space:
      // A press as a click: the button's own Click, which may end the program or wait in a
      // modal dialog.
      if (HasKeyFocus(window, focus)) WindowAccess::Click(window, focus);
      return true;
    case Key::Escape:
      WindowAccess::MoveKeyFocus(window, -1);
      if (Peer* peer = PeerOf(window); peer != nullptr && !window.Closed()) peer->GiveFocusBack();
      return true;
    case Key::Other:
      return false;
  }
  WindowAccess::MoveKeyFocus(window, NextInKeyOrder(window, focus, step));
  return true;
}

void Close(Window& window) {
  if (!IsDialog(window)) return;
  HoldWindow hold(window);
  window.Close();
}

bool GotFocus(Window& window) {
  if (HasKeyOrder(window)) return true;
  Focus(window, -1);
  return false;
}

void LostFocus(Window& window) {
  HoldWindow hold(window);
  // The activation went elsewhere: the keyboard stays there whatever the window does now.
  WindowAccess::KeyedFrom(window) = nullptr;
  if (!window.Closed()) WindowAccess::LostFocus(window);
}

// The tick may wait in a modal dialog, where the timer goes on being due: it is not raised again
// until the running one has returned.
void TimerTick(Window& window, int id) {
  HoldWindow hold(window);
  if (window.Closed()) return;
  ControlState& c = WindowAccess::State(window, id);
  // A timer message can already be waiting when the timer is switched off, so the state is asked
  // again here.
  if (c.design->kind != Kind::Timer || !c.timerEnabled || c.tickRunning) return;
  c.tickRunning = true;
  WindowAccess::Tick(window, id);
  c.tickRunning = false;  // the window outlives a close inside the tick (HoldWindow)
}

void DisplayChanged(Window& window) {
  HoldWindow hold(window);
  if (window.Closed()) return;
  WindowAccess::MoveBackOf(window).Forget();
  WindowAccess::DisplayChanged(window);
}

void ClickWhileModal(Window& window) {
  // Nothing to raise when no window is modal, when the click fell on the innermost one itself, or
  // when that one is closed and its run has yet to return.
  if (gModal.empty() || gModal.back() == &window || gModal.back()->Closed()) return;
  gModal.back()->Show();
}

void HandedOver() {
  if (!gModal.empty() && !gModal.back()->Closed()) {
    gModal.back()->Show();
    return;
  }
  for (const auto& window : gWindows) {
    if (window->Closed() || !IsDock(*window) || !window->Shown()) continue;
    HoldWindow hold(*window);
    if (Peer* peer = PeerOf(*window)) peer->TakeKeyboard();
    const int first = NextInKeyOrder(*window, -1, 1);
    if (first >= 0 && !window->Closed()) WindowAccess::MoveKeyFocus(*window, first);
    return;
  }
}

void Placed(Window& window, Twips left, Twips top, Twips width, Twips height) {
  WindowAccess::Place(window, left, top, width, height);
}

}  // namespace input

// --- handles ---------------------------------------------------------------------------------

Picture Image::GetPicture() const {
  return w_->State(id_).picture;
}

// Does not compare with the old picture: every call reaches the peer.
void Image::SetPicture(Picture picture) {
  w_->State(id_).picture = picture;
  w_->Changed(id_, Property::Picture);
}

bool Image::Visible() const {
  return w_->State(id_).visible;
}

void Image::SetVisible(bool visible) {
  if (w_->State(id_).visible == visible) return;
  w_->State(id_).visible = visible;
  w_->Changed(id_, Property::Visible);
}

void Image::SetTooltip(std::string_view text) {
  if (!AssignText(w_->State(id_).tooltip, text)) return;
  w_->Changed(id_, Property::Tooltip);
}

const std::string& Image::Tooltip() const {
  return w_->State(id_).tooltip;
}

const std::string& Label::Caption() const {
  return w_->State(id_).caption;
}

void Label::SetCaption(std::string_view text) {
  if (!AssignText(w_->State(id_).caption, text)) return;
  w_->Changed(id_, Property::Caption);
}

void Label::SetForeColor(Rgb colour) {
  if (w_->State(id_).fore == colour) return;
  w_->State(id_).fore = colour;
  w_->Changed(id_, Property::ForeColor);
}

bool Label::Bold() const {
  return w_->State(id_).bold;
}

void Label::SetBold(bool bold) {
  if (w_->State(id_).bold == bold) return;
  w_->State(id_).bold = bold;
  w_->Changed(id_, Property::Bold);
}

Twips Label::Width() const {
  return w_->State(id_).width;
}
Twips Label::Height() const {
  return w_->State(id_).height;
}

void ComboBox::Clear() {
  ControlState& c = w_->State(id_);
  c.items.clear();
  // The choice must go with the items, or Text would index an empty list.
  c.listIndex = -1;
  w_->Changed(id_, Property::Items);
}

void ComboBox::AddItem(std::string_view text) {
  // Appending leaves the earlier positions alone, so the selection stays valid.
  w_->State(id_).items.emplace_back(text);
  w_->Changed(id_, Property::Items);
}

const std::string& ComboBox::List(int index) const {
  const ControlState& c = w_->State(id_);
  return Checked(c.items, index, w_->Design().name, c.design->name, "item");
}

int ComboBox::ListIndex() const {
  return w_->State(id_).listIndex;
}

void ComboBox::SetListIndex(int index) {
  ControlState& c = w_->State(id_);
  // -1 takes the selection away; an index outside the list is ignored, not thrown as List does.
  if (index < -1 || index >= static_cast<int>(c.items.size()) || index == c.listIndex) return;
  c.listIndex = index;
  w_->Changed(id_, Property::ListIndex);
}

std::string ComboBox::Text() const {
  const ControlState& c = w_->State(id_);
  // Every writer of listIndex in this code keeps it at -1 or within the items, so one test is
  // enough before indexing.
  if (c.listIndex < 0) return {};
  return c.items[static_cast<std::size_t>(c.listIndex)];
}

void ComboBox::SetText(std::string_view text) {
  ControlState& c = w_->State(id_);
  // The match is exact, case included, and the first of equal items wins. With the items A and B,
  // the text B selects 1, and C selects nothing (-1).
  auto it = std::find(c.items.begin(), c.items.end(), text);
  const int index = it == c.items.end() ? -1 : static_cast<int>(it - c.items.begin());
  if (index == c.listIndex) return;
  c.listIndex = index;
  w_->Changed(id_, Property::ListIndex);
}

void ComboBox::SetFocus() {
  w_->Changed(id_, Property::Focus);
}

void ComboBox::SetAccessibleName(std::string_view text) {
  ControlState& c = w_->State(id_);
  // The list is brought up to date before the early return below: it serves later windows of this
  // design, while the control's state serves this one.
  if (std::string* given = GivenName(c.design)) {
    given->assign(text);
  } else {
    gAccessibleNames.emplace_back(c.design, text);
  }
  if (!AssignText(c.accessibleName, text)) return;
  w_->Changed(id_, Property::AccessibleName);
}

int CheckBox::Value() const {
  return w_->State(id_).value;
}

void CheckBox::SetValue(int value) {
  // Compared after reduction to 0 or 1, so a 5 on a ticked box is no change.
  if (w_->State(id_).value == (value != 0 ? 1 : 0)) return;
  w_->State(id_).value = value != 0 ? 1 : 0;
  w_->Changed(id_, Property::Value);
}

void CheckBox::SetCaption(std::string_view text) {
  if (!AssignText(w_->State(id_).caption, text)) return;
  w_->Changed(id_, Property::Caption);
}

const std::string& CheckBox::Caption() const {
  return w_->State(id_).caption;
}

Twips CheckBox::Left() const {
  return w_->State(id_).left;
}

void CheckBox::SetLeft(Twips left) {
  w_->State(id_).left = left;
  w_->Changed(id_, Property::Place);
}

bool OptionButton::Value() const {
  return w_->State(id_).value != 0;
}

void OptionButton::SetValue(bool selected) {
  ControlState& c = w_->State(id_);
  bool was = c.value != 0;
  if (was == selected) return;
  // The new button is set before the others are cleared, so for a moment two may be on; Click
  // waits until just one is.
  c.value = selected ? 1 : 0;
  w_->Changed(id_, Property::Value);
  if (!selected) return;
  // The other buttons of the same array are cleared.
  for (int other = 0; other < ControlCount(*w_); ++other) {
    ControlState& o = w_->State(other);
    // An array is known by its shared design name within this window. Clearing a member tells the
    // peer but raises no Click for it.
    if (other != id_ && o.design->kind == Kind::OptionButton && o.design->name == c.design->name &&
        o.value != 0) {
      o.value = 0;
      w_->Changed(other, Property::Value);
    }
  }
  // The Click handler may close the window, also when code and not the user chose the button.
  HoldWindow hold(*w_);
  WindowAccess::Click(*w_, id_);
}

void PushButton::SetCaption(std::string_view text) {
  if (!AssignText(w_->State(id_).caption, text)) return;
  w_->Changed(id_, Property::Caption);
}

const std::string& PushButton::Caption() const {
  return w_->State(id_).caption;
}

bool Timer::Enabled() const {
  return w_->State(id_).timerEnabled;
}

void Timer::SetEnabled(bool enabled) {
  ControlState& c = w_->State(id_);
  // Close has switched the timers off for good; turning one on afterwards would leave the state
  // claiming a timer that no peer runs.
  if (c.timerEnabled == enabled || w_->Closed()) return;
  c.timerEnabled = enabled;
  // Under Win32 the first timer switched on makes the native window, even if it is never shown.
  w_->Changed(id_, Property::TimerEnabled);
}

}  // namespace ui
