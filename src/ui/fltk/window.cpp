// The native window: creation from the model's state, its events, timers and placement.
#include "ui/fltk/window.h"

// Before FLTK's drawing header, which brings Xlib, whose macros (None) would break it.
#include "ui/accessible_tree.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <utility>

#include "ui/fltk/backend.h"
#include "ui/fltk/fonts.h"
#include "ui/linux/listed_name.h"
#include "ui/linux/x_errors.h"
#include "ui/pixels.h"
// Xlib last: its macros (None, Window) would break the headers above.
#include <FL/x.H>

namespace ui::fltk {
namespace {

// A window manager that is busy moving a window by itself (the user holding it in an Alt+drag)
// drops a move back without a word: the move is asked again after 0.3 s, then after twice as long
// each time, five times in all (some 9 s).
constexpr double kUndoCheckSeconds = 0.3;
constexpr int kUnansweredAttempts = 5;
// A window manager that takes a state away again each time it is asked for stops being asked
// after this many requests in a row; each is sent once its changes have settled for a moment.
constexpr int kRestateAttempts = 5;
constexpr double kRestateSeconds = 0.1;
// The damage bit of an area that the window keeps itself (NativeWindow::Damage).
constexpr uchar kOwnDamage = FL_DAMAGE_USER1;
// A bar the program stacks itself goes back above a window that came to cover it, a moment after
// it came; at most this many times in a row, while another program that wants to stay on top
// raises its own window each time (a pause of some seconds starts a new row).
constexpr int kRaiseAttempts = 5;
constexpr double kRaiseRowSeconds = 3.0;

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Key KeyOf(int key) {
  switch (key) {
    case FL_Enter:
    case FL_KP_Enter:
      return Key::Return;
    case FL_Escape:
      return Key::Escape;
    case FL_Tab:
      return Key::Tab;
    case ' ':
      return Key::Space;
    case FL_Left:
      return Key::Left;
    case FL_Up:
      return Key::Up;
    case FL_Right:
      return Key::Right;
    case FL_Down:
      return Key::Down;
    default:
      return Key::Other;
  }
}

int ShiftState() {
  const int state = Fl::event_state();
  int shift = 0;
  if ((state & FL_SHIFT) != 0) shift |= kShiftMask;
  if ((state & FL_CTRL) != 0) shift |= kCtrlMask;
  if ((state & FL_ALT) != 0) shift |= kAltMask;
  return shift;
}

// FLTK's state of the event being handled. A handler that runs a nested loop (a message box)
// leaves the state of other events behind; the event goes on with its own.
class SavedEvent {
 public:
  SavedEvent()
      : number_(Fl::e_number),
        x_(Fl::e_x),
        y_(Fl::e_y),
        xRoot_(Fl::e_x_root),
        yRoot_(Fl::e_y_root),
        state_(Fl::e_state),
        clicks_(Fl::e_clicks),
        isClick_(Fl::e_is_click),
        keysym_(Fl::e_keysym),
        originalKeysym_(Fl::e_original_keysym),
        text_(Fl::e_text != nullptr ? Fl::e_text : ""),
        length_(Fl::e_length),
        xevent_(fl_xevent) {}
  ~SavedEvent() {
    Fl::e_number = number_;
    Fl::e_x = x_;
    Fl::e_y = y_;
    Fl::e_x_root = xRoot_;
    Fl::e_y_root = yRoot_;
    Fl::e_state = state_;
    Fl::e_clicks = clicks_;
    Fl::e_is_click = isClick_;
    Fl::e_keysym = keysym_;
    Fl::e_original_keysym = originalKeysym_;
    if (Fl::e_text != nullptr && text_.size() < kShortText) {
      // FLTK's own buffer, which holds far more than one key's text.
      std::snprintf(Fl::e_text, text_.size() + 1, "%s", text_.c_str());
    }
    Fl::e_length = length_;
    fl_xevent = xevent_;
  }
  SavedEvent(const SavedEvent&) = delete;
  SavedEvent& operator=(const SavedEvent&) = delete;

 private:
  static constexpr std::size_t kShortText = 32;
  int number_, x_, y_, xRoot_, yRoot_, state_, clicks_, isClick_, keysym_, originalKeysym_;
  std::string text_;
  int length_;
  const XEvent* xevent_;
};

Box Union(const Box& a, const Box& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int left = std::min(a.x, b.x);
  const int top = std::min(a.y, b.y);
  return Box{left, top, std::max(a.Right(), b.Right()) - left,
             std::max(a.Bottom(), b.Bottom()) - top};
}

}  // namespace

NativeWindow::NativeWindow(Backend& backend, ui::Window& model)
    : Fl_Double_Window(TwipsToPixels(model.Left(), backend.Dpi()),
                       TwipsToPixels(model.Top(), backend.Dpi()),
                       std::max(TwipsToPixels(model.Width(), backend.Dpi()), 1),
                       std::max(TwipsToPixels(model.Height(), backend.Dpi()), 1)),
      backend_(backend),
      model_(&model),
      dpi_(backend.Dpi()),
      scene_(model, backend.Dpi()),
      tooltips_(*this) {
  end();
  const WindowDesign& design = model.Design();
  // Only the program sizes its windows; the children keep their places.
  resizable(nullptr);
  size_range(w(), h(), w(), h());
  border(IsDialog(model) ? 1 : 0);
  color(ColourOf(design.back));
  box(FL_NO_BOX);
  title_ = model.Caption();
  copy_label(linux::ListedName(model).c_str());
  callback(&OnCloseButton, this);
  // Marks the window as having tooltips, so that FLTK follows the mouse for them.
  tooltip(nullptr);
  if (design.icon) {
    // FLTK keeps copies of the images: the set goes at once, and its pixels with it.
    IconSet iconSet(*design.icon.Data());
    icons(iconSet.Images(), iconSet.Count());
  }
  controls_ = std::make_unique<Controls>(*this, model, scene_, dpi_);
  wantX_ = systemX_ = x();
  wantY_ = systemY_ = y();
  known_[0] = model.Left();
  known_[1] = model.Top();
  known_[2] = model.Width();
  known_[3] = model.Height();
  for (int id = 0; id < ControlCount(model); ++id) {
    const ControlState& state = StateOf(model, id);
    if (state.design->kind == Kind::Timer && state.timerEnabled) Arm(id);
  }
  backend_.Add(this);
}

NativeWindow::~NativeWindow() {
  Fl::remove_timeout(&NativeWindow::OnUndoMove, this);
  Fl::remove_timeout(&NativeWindow::OnUndoChecked, this);
  Fl::remove_timeout(&NativeWindow::OnFocusSettled, this);
  Fl::remove_timeout(&NativeWindow::OnRestate, this);
  Fl::remove_timeout(&NativeWindow::OnRaise, this);
  Fl::remove_timeout(&NativeWindow::OnRecentre, this);
  for (auto& [id, slot] : timers_) Fl::remove_timeout(&NativeWindow::OnTimer, slot.get());
  // The widgets point to the labels and items that controls_ keeps: they go first, reporting
  // nothing on their way, and controls_ after them, touching none of them.
  controls_->Detach();
  clear();
  controls_.reset();
}

unsigned long NativeWindow::Xid() const {
  // FLTK 1.3's accessors are not const.
  auto* self = const_cast<NativeWindow*>(this);
  return self->shown() ? fl_xid(self) : 0;
}

// --- the model's side --------------------------------------------------------------------------

void NativeWindow::WindowChanged() {
  if (model_ == nullptr) return;
  if (model_->Caption() != title_) {
    title_ = model_->Caption();
    copy_label(linux::ListedName(*model_).c_str());
  }
  const Twips now[4] = {model_->Left(), model_->Top(), model_->Width(), model_->Height()};
  if (!std::equal(std::begin(now), std::end(now), std::begin(known_))) {
    ApplyPlace();
    redraw();
  }
}

void NativeWindow::ControlChanged(int id, Property what) {
  if (model_ == nullptr || id < 0 || id >= ControlCount(*model_)) return;
  const Kind kind = StateOf(*model_, id).design->kind;
  if (kind == Kind::Timer) {
    if (what == Property::TimerEnabled) {
      if (StateOf(*model_, id).timerEnabled) {
        Arm(id);
      } else {
        Disarm(id);
      }
    }
    return;
  }
  controls_->Changed(id, what);
  switch (what) {
    case Property::Place:
    case Property::Visible:
      tooltips_.Forget(id);
      redraw();
      break;
    case Property::Tooltip:
      tooltips_.Forget(id);
      break;
    case Property::Caption:
    case Property::ForeColor:
    case Property::Bold:
    case Property::Picture:
      if (IsWindowless(kind)) Damage(id);
      break;
    case Property::Focus:
      if (IsWindowless(kind)) DamageMark(id);
      break;
    default:
      break;
  }
}

void NativeWindow::ShowWindow(bool modal) {
  if (model_ == nullptr || model_->Closed()) return;
  if (modal && !shown()) set_modal();
  if (model_->Design().startPosition == StartPosition::CenterScreen && !centred_) {
    Centre();
    centred_ = true;
    recentre_ = true;
  }
  activate_ = true;
  controls_->StartFitting();
  if (!shown()) {
    const bool dock = IsDock(*model_);
    if (dock && linux::ewmh::KeepsDocksElsewhere(fl_display)) set_override();
    linux::ewmh::FirstShowing showing(fl_display);
    show();
    linux::ewmh::Prepare(fl_display, Xid(), States());
    if (override() != 0) NameUnmanaged();
    if (dock) {
      // Told when another window comes over it, for a bar that the program stacks itself.
      XWindowAttributes attributes{};
      XGetWindowAttributes(fl_display, Xid(), &attributes);
      XSelectInput(fl_display, Xid(), attributes.your_event_mask | VisibilityChangeMask);
    }
  } else {
    show();
  }
  if (mapped_) {
    // Raised as well as activated: a window manager may activate a window it leaves covered.
    XRaiseWindow(fl_display, Xid());
    linux::ewmh::Activate(fl_display, Xid(), fl_event_time);
    activate_ = false;
  }
  controls_->TakePendingFocus();
}

void NativeWindow::HideWindow() {
  tooltips_.Leave();
  for (auto& [id, slot] : timers_) Fl::remove_timeout(&NativeWindow::OnTimer, slot.get());
  Fl::remove_timeout(&NativeWindow::OnUndoMove, this);
  Fl::remove_timeout(&NativeWindow::OnUndoChecked, this);
  Fl::remove_timeout(&NativeWindow::OnFocusSettled, this);
  Fl::remove_timeout(&NativeWindow::OnRestate, this);
  Fl::remove_timeout(&NativeWindow::OnRaise, this);
  Fl::remove_timeout(&NativeWindow::OnRecentre, this);
  pressed_ = -1;
  mapped_ = false;
  focused_ = false;
  activate_ = false;
  if (shown()) hide();
}

void NativeWindow::Detach() {
  if (model_ == nullptr) return;
  HideWindow();
  controls_->Detach();
  model_ = nullptr;
  *alive_ = false;
  backend_.Remove(this);
  Fl::delete_widget(this);
}

void NativeWindow::SetAbove(bool above) {
  above_ = above;
  restated_ = 0;
  if (!shown()) return;  // the states go with the first showing
  if (mapped_) {
    linux::ewmh::RequestStacking(fl_display, Xid(), States());
    raised_ = 0;
    if (Unmanaged()) {
      // No window manager keeps its states either.
      linux::ewmh::Prepare(fl_display, Xid(), States());
      StackItself();
    }
  } else {
    linux::ewmh::Prepare(fl_display, Xid(), States());
  }
}

// FLTK names no window that no window manager handles: it gets the name and class that the
// program's other windows have, for the desktop's tools and the user's rules.
void NativeWindow::NameUnmanaged() {
  copy_label(linux::ListedName(*model_).c_str());
  std::string name = xclass() != nullptr ? xclass() : "";
  std::string type = name;
  if (!name.empty()) {
    name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    type[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
  }
  XClassHint hint{name.data(), type.data()};
  XSetClassHint(fl_display, Xid(), &hint);
}

bool NativeWindow::Unmanaged() {
  if (model_ == nullptr || !shown() || !IsDock(*model_)) return false;
  return override() != 0 || !linux::ewmh::Managed(fl_display, Xid());
}

void NativeWindow::StackItself() {
  if (above_) {
    XRaiseWindow(fl_display, Xid());
  } else {
    XLowerWindow(fl_display, Xid());
  }
  XFlush(fl_display);
}

void NativeWindow::OnObscured() {
  if (model_ == nullptr || !mapped_ || !above_ || Fl::has_timeout(&NativeWindow::OnRaise, this)) {
    return;
  }
  Fl::add_timeout(kRestateSeconds, &NativeWindow::OnRaise, this);
}

void NativeWindow::OnRaise(void* data) {
  auto* self = static_cast<NativeWindow*>(data);
  if (self->model_ == nullptr || !self->mapped_ || !self->above_ || !self->Unmanaged()) return;
  const double now = SteadySeconds();
  if (now - self->raisedAt_ > kRaiseRowSeconds) self->raised_ = 0;
  if (self->raised_ >= kRaiseAttempts) return;
  ++self->raised_;
  self->raisedAt_ = now;
  self->StackItself();
}

// Every window of the program stays off the taskbar and the pager; the bar the program places
// itself belongs to the desktop, a dock on every workspace.
linux::ewmh::States NativeWindow::States() {
  linux::ewmh::States states;
  states.dialog = IsDialog(*model_);
  states.dock = IsDock(*model_);
  states.modal = modal();
  states.skipTaskbar = true;
  states.skipPager = true;
  states.allWorkspaces = states.dock;
  states.above = above_;
  return states;
}

// A window manager that takes over windows already mapped reads their properties; one that
// manages them already takes the requests. Either way, the place follows.
void NativeWindow::OnWindowManagerChanged() {
  if (model_ == nullptr || !shown()) return;
  if (IsDock(*model_) && linux::ewmh::KeepsDocksElsewhere(fl_display) != (override() != 0)) {
    Remake();
    return;
  }
  linux::ewmh::Prepare(fl_display, Xid(), States());
  if (mapped_) linux::ewmh::Request(fl_display, Xid(), States());
  restated_ = 0;
  if (UserMayMove(*model_)) return;
  MoveBackOf(*model_).Forget();  // the new one may leave the window where the program puts it
  ApplyPlace();
}

// Whether a window manager may handle a window is settled when its X window is made: the bar
// that started before a window manager that keeps docks elsewhere (i3 started after it), or the
// other way round, is made anew and shown again, its timers going on.
void NativeWindow::Remake() {
  HideWindow();
  if (override() != 0) {
    clear_flag(OVERRIDE);
  } else {
    set_override();
  }
  ShowWindow(false);
  activate_ = false;  // a bar takes no activation
  for (int id = 0; id < ControlCount(*model_); ++id) {
    const ControlState& state = StateOf(*model_, id);
    if (state.design->kind == Kind::Timer && state.timerEnabled) Arm(id);
  }
}

void NativeWindow::KeepOnScreen(const Box& screen) {
  if (model_ == nullptr || model_->Closed() || !shown() || IsDock(*model_)) return;
  int left = 0, right = 0, top = 0, bottom = 0;
  if (border() == 0 || !linux::ewmh::FrameExtents(fl_display, Xid(), left, right, top, bottom)) {
    left = right = top = bottom = 0;
  }
  const Box outer{x() - left, y() - top, w() + left + right, h() + top + bottom};
  ::Window root = 0;
  int rootX = 0, rootY = 0;
  unsigned rootW = 0, rootH = 0, rootBorder = 0, depth = 0;
  if (XGetGeometry(fl_display, RootWindow(fl_display, fl_screen), &root, &rootX, &rootY, &rootW,
                   &rootH, &rootBorder, &depth) == 0) {
    return;
  }
  if (outer.x >= 0 && outer.y >= 0 && outer.Right() <= static_cast<int>(rootW) &&
      outer.Bottom() <= static_cast<int>(rootH)) {
    return;
  }
  const int newX = std::max(screen.x, std::min(outer.x, screen.Right() - outer.w));
  const int newY = std::max(screen.y, std::min(outer.y, screen.Bottom() - outer.h));
  wantX_ = newX + left;
  wantY_ = newY + top;
  Fl_Double_Window::resize(wantX_, wantY_, w(), h());
  RecordPlace();
}

// --- the backend's hooks ---------------------------------------------------------------------

bool NativeWindow::TakesInput() const {
  return Fl::modal() == nullptr || Fl::modal() == this;
}

bool NativeWindow::PreviewKey() {
  if (model_ == nullptr || !TakesInput()) return false;
  if (!model_->Design().keyPreview && !HasKeyOrder(*model_)) return false;
  const std::shared_ptr<bool> alive = alive_;
  ui::Window& model = *model_;
  SavedEvent saved;
  bool taken = false;
  Guarded([&] { taken = input::KeyDown(model, KeyOf(Fl::event_key()), ShiftState()); });
  return taken || !*alive || model.Closed();
}

// The dock takes no focus from the window manager: it asks for it itself, with the time of the
// start that handed over, after noting which window had it.
void NativeWindow::TakeKeyboard() {
  if (model_ == nullptr || model_->Closed() || !shown()) return;
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(fl_display, &focus, &revert);
  const unsigned long active = linux::ewmh::ActiveWindow(fl_display);
  if (backend_.FindX(active) == nullptr && active != 0) before_ = active;
  if (focus > PointerRoot && backend_.FindX(focus) == nullptr) beforeFocus_ = focus;
  ShowWindow(false);
  // With the server's time: the X server refuses a focus older than its last change of focus,
  // which a window manager may have made meanwhile (to another window, as a dialog closed).
  if (mapped_) XSetInputFocus(fl_display, Xid(), RevertToParent, backend_.ServerTime());
  XFlush(fl_display);
}

// Back to the window the hand-over took the focus from, as a pager would switch to it; without
// a window manager that lists one, the X focus itself goes back.
void NativeWindow::GiveFocusBack() {
  const unsigned long active = std::exchange(before_, 0);
  const unsigned long focus = std::exchange(beforeFocus_, 0);
  // The window may go between the look at it and the request: the refusal is passed over.
  const linux::PassErrors pass(fl_display);
  if (active != 0 && linux::ewmh::Viewable(fl_display, active)) {
    linux::ewmh::SwitchTo(fl_display, active, fl_event_time);
  } else if (focus != 0 && linux::ewmh::Viewable(fl_display, focus)) {
    XSetInputFocus(fl_display, focus, RevertToPointerRoot, fl_event_time);
  } else {
    XSetInputFocus(fl_display, PointerRoot, RevertToPointerRoot, fl_event_time);
  }
}

void NativeWindow::OnMapped(bool mapped) {
  mapped_ = mapped;
  if (!mapped || model_ == nullptr) return;
  linux::ewmh::Request(fl_display, Xid(), States());
  if (Unmanaged()) StackItself();
  if (std::exchange(recentre_, false)) {
    placedX_ = x();
    placedY_ = y();
    Fl::remove_timeout(&NativeWindow::OnRecentre, this);
    Fl::add_timeout(kRestateSeconds, &NativeWindow::OnRecentre, this);
  }
  if (activate_) {
    linux::ewmh::Activate(fl_display, Xid(), fl_event_time);
    activate_ = false;
  }
}

void NativeWindow::OnWmState() {
  if (model_ == nullptr || model_->Closed() || !shown()) return;
  if (mapped_) KeepStates();
  const bool dialog = IsDialog(*model_);
  if (dialog) linux::ewmh::KeepSize(fl_display, Xid());
  if (!linux::ewmh::Minimised(fl_display, Xid())) return;
  linux::ewmh::Restore(fl_display, Xid());
  if (dialog) linux::ewmh::Activate(fl_display, Xid(), fl_event_time);
}

// The window manager's own changes come in bursts, while the requests already sent are on their
// way: the states are looked at again once the burst is over.
void NativeWindow::KeepStates() {
  const linux::ewmh::States states = States();
  if (!linux::ewmh::WorkspacesLost(fl_display, Xid(), states) &&
      !linux::ewmh::AboveLost(fl_display, Xid(), states)) {
    restated_ = 0;
    return;
  }
  if (!Fl::has_timeout(&NativeWindow::OnRestate, this)) {
    Fl::add_timeout(kRestateSeconds, &NativeWindow::OnRestate, this);
  }
}

void NativeWindow::OnRestate(void* data) {
  auto* self = static_cast<NativeWindow*>(data);
  if (self->model_ == nullptr || !self->shown() || !self->mapped_) return;
  const linux::ewmh::States states = self->States();
  const bool workspaces = linux::ewmh::WorkspacesLost(fl_display, self->Xid(), states);
  const bool above = linux::ewmh::AboveLost(fl_display, self->Xid(), states);
  if (!workspaces && !above) {
    self->restated_ = 0;
    return;
  }
  if (self->restated_ >= kRestateAttempts) return;
  ++self->restated_;
  if (workspaces) {
    linux::ewmh::Request(fl_display, self->Xid(), states);
  } else {
    linux::ewmh::RequestStacking(fl_display, self->Xid(), states);
  }
}

// The focus may go and come back within one batch of events (a window manager handing it
// around): the loss counts only once the events have settled.
void NativeWindow::OnFocus(bool focused) {
  if (focused_ != focused && model_ != nullptr && HasKeyFocus(*model_, FocusOf(*model_))) {
    DamageMark(FocusOf(*model_));
  }
  focused_ = focused;
  if (focused && model_ != nullptr) accessible::Active(*model_, true);
  Fl::remove_timeout(&NativeWindow::OnFocusSettled, this);
  if (!focused) Fl::add_timeout(0.0, &NativeWindow::OnFocusSettled, this);
}

void NativeWindow::OnFocusSettled(void* data) {
  auto* self = static_cast<NativeWindow*>(data);
  if (self->model_ == nullptr || self->focused_ || !self->shown()) return;
  ui::Window& model = *self->model_;
  accessible::Active(model, false);
  Guarded([&] { input::LostFocus(model); });
}

// --- events ------------------------------------------------------------------------------------

int NativeWindow::handle(int event) {
  if (model_ == nullptr) return Fl_Double_Window::handle(event);
  switch (event) {
    case FL_PUSH: {
      // A window manager gives a dock no focus of its own: a press on it takes the focus from
      // the program's window that has it, so that window loses it as when another is clicked.
      if (!focused_ && backend_.HoldsFocus()) {
        XSetInputFocus(fl_display, Xid(), RevertToParent, fl_event_time);
      }
      if (Fl_Double_Window::handle(event) != 0) return 1;  // a control took it
      tooltips_.Leave();
      pressed_ = Fl::event_button() == FL_LEFT_MOUSE
                     ? scene_.HitTest(Fl::event_x(), Fl::event_y(), w(), h())
                     : -1;
      return 1;
    }
    case FL_RELEASE: {
      if (Fl::event_button() != FL_LEFT_MOUSE) return 1;
      const int down = std::exchange(pressed_, -1);
      const int clicked =
          ClickOf(*model_, down, scene_.HitTest(Fl::event_x(), Fl::event_y(), w(), h()));
      if (clicked < 0) return 1;
      ui::Window& model = *model_;
      Guarded([&] { input::Click(model, clicked); });
      return 1;
    }
    case FL_DRAG:
      MouseAt(Fl::event_x(), Fl::event_y());
      return 1;
    case FL_ENTER:
    case FL_MOVE: {
      const int result = Fl_Double_Window::handle(event);
      if (Fl::belowmouse() != this) {
        tooltips_.Leave();  // over a control, which has its own tip
        return result;
      }
      MouseAt(Fl::event_x(), Fl::event_y());
      return 1;
    }
    case FL_LEAVE:
      tooltips_.Leave();
      return Fl_Double_Window::handle(event);
    case FL_SHORTCUT:
      // FLTK moves the focus on with Enter when no control takes it as its shortcut; in a
      // dialog of the desktop Enter stays where it is (the key preview gives it its meaning).
      if (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) {
        for (int i = children(); i-- > 0;) {
          Fl_Widget* control = child(i);
          if (control->takesevents() && control->handle(FL_SHORTCUT) != 0) return 1;
        }
        return 0;
      }
      return Fl_Double_Window::handle(event);
    default:
      return Fl_Double_Window::handle(event);
  }
}

void NativeWindow::MouseAt(int x, int y) {
  const std::shared_ptr<bool> alive = alive_;
  ui::Window& model = *model_;
  const int hit = scene_.HitTest(x, y, w(), h());
  Guarded([&] { input::MouseMove(model, hit); });
  if (!*alive || model.Closed()) return;
  const int tip = scene_.TipAt(x, y, w(), h());
  if (tip < 0) {
    tooltips_.Leave();
  } else {
    tooltips_.Hover(tip, Intersect(scene_.Bounds(tip), scene_.Clip(tip)),
                    StateOf(model, tip).tooltip);
  }
}

// The title bar's close button and the window manager's close. FLTK also calls a window's
// callback for Escape, which this program leaves to the window's own key handling.
void NativeWindow::OnCloseButton(Fl_Widget* /*widget*/, void* data) {
  auto* self = static_cast<NativeWindow*>(data);
  if (self->model_ == nullptr || Fl::event() != FL_CLOSE) return;
  ui::Window& model = *self->model_;  // the model leaves a borderless window open
  Guarded([&] { input::Close(model); });
}

void NativeWindow::draw() {
  const uchar damaged = damage() & ~FL_DAMAGE_CHILD;
  if (model_ != nullptr && damaged != 0) {
    // The window's own damage alone: FLTK clips nothing, and the scene draws within it.
    const bool own = damaged == kOwnDamage && fl_clip_region() == nullptr && !pending_.Empty();
    const Box whole{0, 0, w(), h()};
    const TextCanvas::Use canvas(text_, w(), h(), own ? pending_ : whole);
    scene_.Paint(w(), h(), own ? &pending_ : nullptr);
    for (auto& [id, area] : drawnAreas_) area = scene_.Bounds(id);
    DrawMark(own ? &pending_ : nullptr);
  }
  pending_ = {};
  draw_children();
}

// The focus mark: one-pixel dots, white and black by turns, which show on the black bar and on
// the white frame alike and at every DPI stay one device pixel wide.
Box NativeWindow::MarkBox(int id) const {
  return FocusMarkBox(scene_.Place(id));
}

void NativeWindow::DrawMark(const Box* within) const {
  const int id = FocusOf(*model_);
  if (!focused_ || !HasKeyFocus(*model_, id)) return;
  const Box mark = MarkBox(id);
  // A paint within a box that the mark does not touch leaves the mark as it is.
  if (within != nullptr && Intersect(mark, *within).Empty()) return;
  const int right = mark.Right() - 1;
  const int bottom = mark.Bottom() - 1;
  auto dot = [](int x, int y) {
    fl_color(((x + y) & 1) == 0 ? FL_WHITE : FL_BLACK);
    fl_point(x, y);
  };
  for (int x = mark.x; x <= right; ++x) {
    dot(x, mark.y);
    dot(x, bottom);
  }
  for (int y = mark.y + 1; y < bottom; ++y) {
    dot(mark.x, y);
    dot(right, y);
  }
}

void NativeWindow::DamageMark(int id) {
  const Box mark = MarkBox(id);
  damage(FL_DAMAGE_ALL, mark.x, mark.y, mark.w, mark.h);
}

void NativeWindow::hide() {
  text_.Release();
  Fl_Double_Window::hide();
}

// Only the control's area is drawn again; an auto-size label also where its text was before.
void NativeWindow::Damage(int id) {
  Box area = scene_.Bounds(id);
  const ControlDesign& design = *StateOf(*model_, id).design;
  if (design.kind == Kind::Label && design.autoSize) {
    auto [it, inserted] = drawnAreas_.try_emplace(id, area);
    area = Union(area, it->second);
    it->second = scene_.Bounds(id);
    if (inserted) area = scene_.Place(id);
  }
  area = Intersect(area, scene_.Clip(id));
  if (area.Empty() || !shown()) return;
  // FLTK keeps a damaged area as a region, which it makes and frees at every tick. A window of
  // windowless controls alone keeps the box itself while nothing else is damaged: the window is
  // marked with a damage bit of its own, which drops any region and makes none (FLTK makes one
  // only for the first damage after a paint), and draws within the box.
  if (children() == 0) {
    if (damage() == 0) {
      pending_ = area;
      damage(kOwnDamage);
      return;
    }
    if (damage() == kOwnDamage) {
      pending_ = Union(pending_, area);
      return;
    }
  }
  damage(FL_DAMAGE_ALL, area.x, area.y, area.w, area.h);
}

// --- timers ------------------------------------------------------------------------------------

void NativeWindow::Arm(int id) {
  const int interval = StateOf(*model_, id).design->interval;
  if (interval <= 0) return;
  auto& slot = timers_[id];
  if (!slot) slot = std::make_unique<TimerSlot>(TimerSlot{this, id, interval / 1000.0});
  Fl::remove_timeout(&NativeWindow::OnTimer, slot.get());
  Fl::add_timeout(slot->seconds, &NativeWindow::OnTimer, slot.get());
}

void NativeWindow::Disarm(int id) {
  auto found = timers_.find(id);
  if (found != timers_.end()) Fl::remove_timeout(&NativeWindow::OnTimer, found->second.get());
}

// The next tick is scheduled before this one runs: a tick that waits in a modal dialog lets the
// timer go on being due, and the model drops the ticks that would re-enter it.
void NativeWindow::OnTimer(void* data) {
  auto* slot = static_cast<TimerSlot*>(data);
  NativeWindow* self = slot->owner;
  if (self->model_ == nullptr || Backend::Failing()) return;
  Fl::repeat_timeout(slot->seconds, &NativeWindow::OnTimer, data);
  ui::Window& model = *self->model_;
  const int id = slot->id;
  Guarded([&] { input::TimerTick(model, id); });
}

// --- placement ---------------------------------------------------------------------------------

// Left and Top are the outer frame's: a framed window's client area lies inside it.
void NativeWindow::ApplyPlace() {
  int left = 0, right = 0, top = 0, bottom = 0;
  if (border() == 0 || !shown() ||
      !linux::ewmh::FrameExtents(fl_display, Xid(), left, right, top, bottom)) {
    left = top = 0;
  }
  wantX_ = TwipsToPixels(model_->Left(), dpi_) + left;
  wantY_ = TwipsToPixels(model_->Top(), dpi_) + top;
  const int width = std::max(TwipsToPixels(model_->Width(), dpi_), 1);
  const int height = std::max(TwipsToPixels(model_->Height(), dpi_), 1);
  size_range(width, height, width, height);
  unanswered_ = 0;
  Fl_Double_Window::resize(wantX_, wantY_, width, height);
  known_[0] = model_->Left();
  known_[1] = model_->Top();
  known_[2] = model_->Width();
  known_[3] = model_->Height();
}

// The client area goes to the middle of the primary monitor.
void NativeWindow::Centre() {
  const Box centred = CentredIn(PrimaryScreen(), w(), h());
  wantX_ = centred.x;
  wantY_ = centred.y;
  Fl_Double_Window::resize(wantX_, wantY_, w(), h());
  RecordPlace();
}

// A window manager that places new windows by its own rule (herbstluftwm puts a floating one in
// the first free corner) is asked once more, after its first placement, for the middle of the
// monitor; one that keeps the window there is not asked again, and a window moved since (by the
// user, or maximised) is left where it is.
void NativeWindow::OnRecentre(void* data) {
  auto* self = static_cast<NativeWindow*>(data);
  if (self->model_ == nullptr || !self->shown() || !self->mapped_) return;
  if (self->x() != self->placedX_ || self->y() != self->placedY_) return;
  int left = 0, right = 0, top = 0, bottom = 0;
  if (self->border() == 0 ||
      !linux::ewmh::FrameExtents(fl_display, self->Xid(), left, right, top, bottom)) {
    left = right = top = bottom = 0;
  }
  const Box centred = CentredIn(PrimaryScreen(), self->w(), self->h());
  // A frame may stand where the window was asked for, its client area within it.
  const bool near = self->x() >= centred.x - 1 && self->x() <= centred.x + left + 1 &&
                    self->y() >= centred.y - 1 && self->y() <= centred.y + top + 1;
  if (near) return;
  self->wantX_ = centred.x;
  self->wantY_ = centred.y;
  self->Fl_Double_Window::resize(centred.x, centred.y, self->w(), self->h());
  XMoveWindow(fl_display, self->Xid(), centred.x, centred.y);
  XFlush(fl_display);
}

// The model keeps its own twips wherever they still give the pixels the window has, so a value
// set by code reads back unchanged.
void NativeWindow::RecordPlace() {
  int left = 0, right = 0, top = 0, bottom = 0;
  if (border() == 0 || !shown() ||
      !linux::ewmh::FrameExtents(fl_display, Xid(), left, right, top, bottom)) {
    left = top = 0;
  }
  auto keep = [this](Twips twips, int pixels) {
    return TwipsToPixels(twips, dpi_) == pixels ? twips : PixelsToTwips(pixels, dpi_);
  };
  known_[0] = keep(model_->Left(), x() - left);
  known_[1] = keep(model_->Top(), y() - top);
  known_[2] = keep(model_->Width(), w());
  known_[3] = keep(model_->Height(), h());
  input::Placed(*model_, known_[0], known_[1], known_[2], known_[3]);
}

// A window the user may not move goes back at once where the program put it, whoever moved it
// (a window manager's Alt+drag, say); a dialog's new place is recorded.
void NativeWindow::resize(int X, int Y, int W, int H) {
  const bool bySystem = std::exchange(systemPlacement_, false);
  Fl_Double_Window::resize(X, Y, W, H);
  if (!bySystem || model_ == nullptr) return;
  if (!UserMayMove(*model_)) {
    systemX_ = X;
    systemY_ = Y;
    unanswered_ = 0;
    Fl::remove_timeout(&NativeWindow::OnUndoChecked, this);
    if (X != wantX_ || Y != wantY_) {
      UndoMove(X, Y);
    } else {
      MoveBackOf(*model_).Arrived();
    }
    return;
  }
  RecordPlace();
}

// Once the window stays where the window manager keeps it, the program says so once.
void NativeWindow::UndoMove(int x, int y) {
  if (MoveBackOf(*model_).GivenUp()) return;
  if (!MoveBackOf(*model_).Refused(x, y)) {
    KeepSystemPlace();
    return;
  }
  Fl::remove_timeout(&NativeWindow::OnUndoMove, this);
  Fl::add_timeout(0.0, &NativeWindow::OnUndoMove, this);
}

void NativeWindow::KeepSystemPlace() {
  MoveBackOf(*model_).GiveUp();
  Fl::remove_timeout(&NativeWindow::OnUndoChecked, this);
  static bool said = false;
  if (!std::exchange(said, true)) {
    std::fprintf(stderr,
                 "morvane-sticker: the window manager keeps a window at %d,%d instead of %d,%d; "
                 "it stays there\n",
                 systemX_, systemY_, wantX_, wantY_);
  }
}

void NativeWindow::OnUndoMove(void* data) {
  auto* self = static_cast<NativeWindow*>(data);
  if (self->model_ == nullptr || !self->shown()) return;
  // FLTK asks the X server only for a place it does not believe the window has already; a move
  // back asked again is sent as it stands.
  const bool asked = self->x() == self->wantX_ && self->y() == self->wantY_;
  self->Fl_Double_Window::resize(self->wantX_, self->wantY_, self->w(), self->h());
  if (asked) XMoveWindow(fl_display, self->Xid(), self->wantX_, self->wantY_);
  Fl::remove_timeout(&NativeWindow::OnUndoChecked, self);
  Fl::add_timeout(kUndoCheckSeconds * (1 << self->unanswered_), &NativeWindow::OnUndoChecked, self);
}

// No answer to the move back: the window manager dropped it, and is asked again.
void NativeWindow::OnUndoChecked(void* data) {
  auto* self = static_cast<NativeWindow*>(data);
  if (self->model_ == nullptr || !self->shown() || MoveBackOf(*self->model_).GivenUp()) return;
  if (self->systemX_ == self->wantX_ && self->systemY_ == self->wantY_) return;
  if (++self->unanswered_ > kUnansweredAttempts) {
    self->KeepSystemPlace();
  } else {
    OnUndoMove(data);
  }
}

}  // namespace ui::fltk
