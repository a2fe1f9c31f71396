// The headless driver: a test's hands and eyes on a program that runs on the headless backend.
// Input becomes a task on the program thread; reads copy state while the program is idle.
#include "ui/headless/driver.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

#include "ui/headless/backend.h"
#include "ui/pixels.h"

namespace ui::headless {
namespace {

// Windows, their registry and the backend are program-wide: one program at a time.
std::atomic<bool> gProgramLive{false};

// Native controls with a place in the tab order take the focus from a press; a frame only orders
// its contents, and images in a window's own key order take it from the keys alone.
bool TakesFocus(const ControlState& c) {
  // A tab index of 0 counts as a place in the order; a negative one keeps the control out of it.
  return c.design->tabIndex >= 0 && !ui::IsWindowless(c.design->kind);
}

// A press of the mouse on a control that takes the focus gives it the focus.
void FocusOnPress(ui::Window& window, int id) {
  if (TakesFocus(ui::StateOf(window, id))) ui::input::Focus(window, id);
}

// The size a caption shows at, by the headless face's measure of its characters (UTF-8 code
// points) against the control's width, as the native backends measure with their fonts.
int ShownSize(const ControlState& c, double characterWidth) {
  // Image, combo box, frame and timer yield 0 here, which callers read as having no caption size.
  const ui::ControlDesign& design = *c.design;
  const bool captioned = design.kind == ui::Kind::Label || design.kind == ui::Kind::CheckBox ||
                         design.kind == ui::Kind::OptionButton ||
                         design.kind == ui::Kind::PushButton;
  if (!captioned) return 0;
  const int size = ui::FontPixels(design.font.points, ui::kBaseDpi);
  // An auto-sized label keeps its design size and is never measured against its width.
  if (design.kind == ui::Kind::Label && design.autoSize) return size;
  long long characters = 0;
  for (const char byte : c.caption) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é" (C3 A9) counts once:
    // C3 is counted, A9 is not.
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++characters;
  }
  // The callback gives the text's width at a candidate size, rounded up so that a part of a pixel
  // counts as a whole one. With a character width of 0.5, 10 characters need 80 pixels at size 16
  // and 85 at size 17, so a control 80 pixels wide has room for 16 but not for 17.
  return ui::FittingSize(size, ui::TwipsToPixels(c.width, ui::kBaseDpi), [&](int pixels) {
    return static_cast<int>(std::ceil(static_cast<double>(characters) * pixels * characterWidth));
  });
}

// Reads live model state through a reference, so it must run inside a backend Read, as Control
// does. Strings and items are copied into the view, but the picture is passed on as its handle and
// a pointer to its data, not as a copy of the pixels.
ControlView ViewOf(const ui::Window& window, int id, double characterWidth) {
  const ControlState& c = ui::StateOf(window, id);
  ControlView v;
  v.kind = c.design->kind;
  v.caption = c.caption;
  v.tooltip = c.tooltip;
  v.accessibleName = c.accessibleName;
  v.picture = c.picture.Handle();
  v.pictureData = c.picture.Data();
  v.visible = c.visible;
  v.items = c.items;
  v.listIndex = c.listIndex;
  v.value = c.value;
  v.left = c.left;
  v.top = c.top;
  v.width = c.width;
  v.height = c.height;
  v.bold = c.bold;
  v.fore = c.fore;
  // The focus is kept per window rather than in the control's state, so it is worked out by
  // comparing ids.
  v.focused = ui::FocusOf(window) == id;
  v.timerEnabled = c.timerEnabled;
  v.textSize = ShownSize(c, characterWidth);
  return v;
}

}  // namespace

// Holds the backend and the two routes, UseControl and UseWindow, that most input calls share.
// Their lambdas run on the program thread, where windows may be touched.
struct Program::Impl {
  explicit Impl(const Options& options) : backend(options) {}

  // The window as the user can reach it: it exists, is shown and takes input.
  ui::Window* Usable(std::string_view name) const {
    // Null covers three cases alike: no such window, one not shown, and one kept from input. The
    // pointer is meant for the task that asked for it, since later events may close the window.
    ui::Window* window = ui::WindowNamed(name);
    if (window == nullptr || !window->Shown() || !backend.TakesInput(*window)) return nullptr;
    return window;
  }

  // Uses a control as a person would: when the window and the control can be reached and
  // `accepts` the control, activates the window (unless `activate` is false) and runs `act`.
  template <class Accepts, class Act>
  bool UseControl(std::string_view windowName, std::string_view control, int index, bool activate,
                  Accepts accepts, Act act) {
    // Every check that can refuse the input comes before `accepted` is set and before the
    // activation, so a refused call raises no events and leaves the active window as it was.
    return backend.Post([&](bool& accepted) {
      ui::Window* window = Usable(windowName);
      if (window == nullptr) return;
      const int id = ui::FindControl(*window, control, index);
      if (id < 0 || !ui::Showing(*window, id)) return;
      const ControlState& state = ui::StateOf(*window, id);
      // Timers are refused here for all callers, including Click and MouseMove, whose `accepts`
      // takes any control.
      if (state.design->kind == Kind::Timer || !accepts(state)) return;
      // Set before any event runs: the call reports true even if the activation's events close or
      // block the window and `act` is then skipped.
      accepted = true;
      ui::HoldWindow hold(*window);  // keeps the window valid while the activation's events run
      if (activate) {
        backend.Activate(window);
        // Activation raises the lost-focus event of the window active before, and its handler may
        // close this window or open a modal one. Both are therefore checked again before `act`.
        if (window->Closed() || !backend.TakesInput(*window)) return;
      }
      act(*window, id);
    });
  }

  // Uses a window itself: activates it, then runs `act`.
  template <class Act>
  bool UseWindow(std::string_view windowName, Act act) {
    // Follows the same order as UseControl: check, accept, hold, activate, check again, act.
    return backend.Post([&](bool& accepted) {
      ui::Window* window = Usable(windowName);
      if (window == nullptr) return;
      accepted = true;
      ui::HoldWindow hold(*window);
      backend.Activate(window);
      if (!window->Closed() && backend.TakesInput(*window)) act(*window);
    });
  }

  HeadlessBackend backend;
};

Program::Program(Options options) {
  // The exchange sets the flag and tells its former value in one step, so of two programs
  // constructed at once only one gets through. The other throws before it installs anything, and
  // as its destructor never runs, the flag stays set for the first.
  if (gProgramLive.exchange(true)) throw std::logic_error("a headless program runs already");
  impl_ = std::make_unique<Impl>(options);
  // The model gets a plain pointer into Impl, so the backend must stay at this address until the
  // destructor takes the pointer back.
  ui::SetBackend(&impl_->backend);
  ui::SetAccessibleListener(&impl_->backend);
}

Program::~Program() {
  // The order matters: the program thread is stopped before this thread touches the windows, the
  // windows are destroyed while their backend is still installed, and the flag is cleared last, so
  // that a new Program cannot install its backend only to have it removed here.
  impl_->backend.Shutdown();
  ui::DestroyAllWindows();
  ui::SetAccessibleListener(nullptr);
  ui::SetBackend(nullptr);
  gProgramLive = false;
  // An exception that no driver call is left to rethrow. It cannot leave a destructor either, so
  // it is rethrown locally just to get at its message, printed, and the process is ended rather
  // than the failure lost.
  if (std::exception_ptr pending = impl_->backend.TakePending()) {
    try {
      std::rethrow_exception(pending);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "headless program: exception escaped while shutting down: %s\n",
                   e.what());
    } catch (...) {
      std::fprintf(stderr, "headless program: exception escaped while shutting down\n");
    }
    std::terminate();
  }
}

void Program::Start(std::function<void()> main) {
  impl_->backend.Start(std::move(main));
}

bool Program::Click(std::string_view window, std::string_view control, int index) {
  // A task of its own for a window that exists and is shown but takes no input; note that
  // TakesInput is not negated here. The result is dropped, since the answer to the caller comes
  // from UseControl below, which looks at the window afresh.
  impl_->backend.Post([&](bool& accepted) {
    ui::Window* w = ui::WindowNamed(window);
    if (w == nullptr || !w->Shown() || impl_->backend.TakesInput(*w)) return;
    accepted = true;
    ui::input::ClickWhileModal(*w);
  });
  return impl_->UseControl(
      window, control, index, true, [](const ControlState&) { return true; },
      [](ui::Window& w, int id) {
        // The press moves the focus before the control's own effect, so a drop-down list gets the
        // focus here although its case below does nothing.
        FocusOnPress(w, id);
        switch (ui::StateOf(w, id).design->kind) {
          case Kind::Image:
          case Kind::Label:
          case Kind::PushButton:
            ui::input::Click(w, id);
            break;
          case Kind::CheckBox:
            // Any nonzero value is cleared: 0 becomes 1, while 1 and 2 both become 0.
            ui::input::SetCheck(w, id, ui::StateOf(w, id).value != 0 ? 0 : 1);
            break;
          case Kind::OptionButton:
            ui::input::ChooseOption(w, id);
            break;
          case Kind::ComboBox:  // opens the list; nothing is chosen yet
          case Kind::Frame:
          // UseControl has already refused timers, so this case only completes the switch.
          case Kind::Timer:
            break;
        }
      });
}

bool Program::Choose(std::string_view window, std::string_view control, int item) {
  return impl_->UseControl(
      window, control, -1, true,
      [item](const ControlState& c) {
        // The item is checked before the window is activated. With 3 items, 0 to 2 are accepted; 3
        // or -1 returns false and changes nothing.
        return c.design->kind == Kind::ComboBox && item >= 0 &&
               item < static_cast<int>(c.items.size());
      },
      [item](ui::Window& w, int id) {
        FocusOnPress(w, id);
        ui::input::Select(w, id, item);
      });
}

bool Program::SetCheck(std::string_view window, std::string_view control, int value) {
  // Sets the given value rather than toggling as Click does, and refuses every kind but a check
  // box.
  return impl_->UseControl(
      window, control, -1, true,
      [](const ControlState& c) { return c.design->kind == Kind::CheckBox; },
      [value](ui::Window& w, int id) {
        FocusOnPress(w, id);
        ui::input::SetCheck(w, id, value);
      });
}

bool Program::ChooseOption(std::string_view window, std::string_view control, int index) {
  return impl_->UseControl(
      window, control, index, true,
      [](const ControlState& c) { return c.design->kind == Kind::OptionButton; },
      [](ui::Window& w, int id) {
        FocusOnPress(w, id);
        ui::input::ChooseOption(w, id);
      });
}

bool Program::MouseMove(std::string_view window, std::string_view control, int index) {
  // Moving the mouse over a window does not activate it.
  if (control.empty()) {
    // Posted directly because UseControl needs a control to find; the id -1 stands for no control.
    return impl_->backend.Post([&](bool& accepted) {
      ui::Window* w = impl_->Usable(window);
      if (w == nullptr) return;
      accepted = true;
      ui::input::MouseMove(*w, -1);
    });
  }
  return impl_->UseControl(
      window, control, index, false, [](const ControlState&) { return true; },
      [](ui::Window& w, int id) { ui::input::MouseMove(w, id); });
}

bool Program::Focus(std::string_view window, std::string_view control, int index) {
  return impl_->UseControl(
      window, control, index, true, [](const ControlState& c) { return TakesFocus(c); },
      [](ui::Window& w, int id) { ui::input::Focus(w, id); });
}

bool Program::PressKey(ui::Key key, int shift) {
  return impl_->backend.Post([&](bool& accepted) {
    // The key goes to whichever window is active, so the call returns false when none is. A
    // message box takes no activation, so the active window may be one that a box blocks, hence
    // the second check.
    ui::Window* window = impl_->backend.Active();
    if (window == nullptr || !impl_->backend.TakesInput(*window)) return;
    accepted = true;
    ui::input::KeyDown(*window, key, shift);
  });
}

bool Program::HandOver() {
  return impl_->backend.Post([](bool& accepted) {
    accepted = true;
    ui::input::HandedOver();
  });
}

bool Program::CloseWindow(std::string_view window) {
  // Only a window with a title bar has a close button.
  return impl_->backend.Post([&](bool& accepted) {
    ui::Window* w = impl_->Usable(window);
    // Checked before the activation, which is why this does not go through UseWindow: that would
    // activate a window without a title bar before the refusal.
    if (w == nullptr || !ui::IsDialog(*w)) return;
    accepted = true;
    ui::HoldWindow hold(*w);
    impl_->backend.Activate(w);
    if (!w->Closed() && impl_->backend.TakesInput(*w)) ui::input::Close(*w);
  });
}

bool Program::Activate(std::string_view window) {
  // The activation inside UseWindow is the whole effect, so there is nothing left to run.
  return impl_->UseWindow(window, [](ui::Window&) {});
}

void Program::ActivateOtherProgram() {
  impl_->backend.Post([this](bool& accepted) {
    accepted = true;
    // Null stands for a window outside this program, leaving none of its own active.
    impl_->backend.Activate(nullptr);
  });
}

bool Program::SystemMove(std::string_view window, Twips left, Twips top) {
  return impl_->backend.Post([&](bool& accepted) {
    ui::Window* w = ui::WindowNamed(window);
    // TakesInput is not asked: the system can move a window that a modal one keeps from input.
    if (w == nullptr || !w->Shown()) return;
    accepted = true;
    impl_->backend.SystemMove(*w, left, top);
  });
}

void Program::ChangeScreen(Twips width, Twips height, Twips left, Twips top) {
  impl_->backend.Post([&](bool& accepted) {
    accepted = true;
    // The new area is in place before any window hears of it, so handlers that ask for the screen
    // find the new one. Area takes the position first, unlike this method's parameters.
    impl_->backend.SetScreen(Area{left, top, width, height});
    for (ui::Window* w : ui::LiveWindows()) {
      if (!w->Closed()) ui::input::DisplayChanged(*w);
    }
  });
}

bool Program::PerformAction(std::string_view window, int node) {
  return impl_->backend.Post([&](bool& accepted) {
    ui::Window* w = impl_->Usable(window);
    if (w == nullptr) return;
    // Built afresh, so `node` is an index into the tree as it is now. An index taken from an
    // earlier Accessible call holds only while the window's tree has not changed since.
    const AccessibleTree tree = ui::BuildAccessibleTree(*w);
    if (node < 0 || node >= static_cast<int>(tree.size())) return;
    const AccessibleNode& target = tree[static_cast<std::size_t>(node)];
    if (target.action == AccessibleAction::None) return;
    accepted = true;
    const Area box = target.bounds;
    // The middle of the node's bounds: a left of 300 and a width of 600 give x = 600.
    const Twips x = box.left + box.width / 2;
    const Twips y = box.top + box.height / 2;
    const bool inClient = x >= 0 && y >= 0 && x < w->Width() && y < w->Height();
    // Finds the control at that point, which need not be the target's own when another one covers
    // it; -1 means none, or a point outside the window. Right and bottom edges are excluded, so of
    // two controls meeting at x = 600 only the one starting there is hit.
    const int hit = inClient ? ui::ControlAt(*w,
                                             [&](int id) {
                                               const Area place = ui::AbsolutePlace(*w, id);
                                               return x >= place.left && y >= place.top &&
                                                      x < place.Right() && y < place.Bottom();
                                             })
                             : -1;
    ui::PerformAccessibleAction(*w, target, hit);
  });
}

bool Program::DismissMessageBox() {
  // No window is checked, as the box itself is what keeps the windows from input; the backend's
  // answer becomes the result.
  return impl_->backend.Post(
      [this](bool& accepted) { accepted = impl_->backend.DismissMessageBox(); });
}

void Program::Advance(std::chrono::milliseconds ms) {
  impl_->backend.Advance(ms);
}

void Program::StepClock(std::chrono::milliseconds delta) {
  impl_->backend.StepClock(delta);
}

void Program::ClearRecords() {
  impl_->backend.ClearRecords();
}

// --- reading ---------------------------------------------------------------------------------

bool Program::Exists(std::string_view window) const {
  // Reads look a window up by name without Usable, so hidden and blocked windows can be read too.
  return impl_->backend.Read([&] { return ui::WindowNamed(window) != nullptr; });
}

std::optional<WindowView> Program::Window(std::string_view window) const {
  HeadlessBackend& backend = impl_->backend;
  return backend.Read([&]() -> std::optional<WindowView> {
    const ui::Window* w = ui::WindowNamed(window);
    if (w == nullptr) return std::nullopt;
    WindowView v;
    v.caption = w->Caption();
    v.left = w->Left();
    v.top = w->Top();
    v.width = w->Width();
    v.height = w->Height();
    v.shown = w->Shown();
    v.modal = w->Modal();
    v.active = backend.Active() == w;
    v.takesInput = backend.TakesInput(*w);
    v.handle = ui::HandleOf(*w);
    // The native place comes from the backend and the one above from the model, so a test can
    // compare the two.
    const HeadlessBackend::NativePlace native = backend.NativePlaceOf(*w);
    v.nativeLeft = native.left;
    v.nativeTop = native.top;
    v.movesBack = native.movesBack;
    return v;
  });
}

std::optional<ControlView> Program::Control(std::string_view window, std::string_view control,
                                            int index) const {
  return impl_->backend.Read([&]() -> std::optional<ControlView> {
    const ui::Window* w = ui::WindowNamed(window);
    if (w == nullptr) return std::nullopt;
    const int id = ui::FindControl(*w, control, index);
    if (id < 0) return std::nullopt;
    return ViewOf(*w, id, impl_->backend.CharacterWidth());
  });
}

std::optional<std::string> Program::ActiveWindow() const {
  HeadlessBackend& backend = impl_->backend;
  return backend.Read([&]() -> std::optional<std::string> {
    const ui::Window* w = backend.Active();
    if (w == nullptr) return std::nullopt;
    return std::string(w->Design().name);
  });
}

std::optional<AccessibleTree> Program::Accessible(std::string_view window) const {
  return impl_->backend.Read([&]() -> std::optional<AccessibleTree> {
    const ui::Window* w = ui::WindowNamed(window);
    if (w == nullptr) return std::nullopt;
    return ui::BuildAccessibleTree(*w);
  });
}

void Program::RecordAccessibleEvents() {
  // Goes through Read although it changes the backend, so that recording starts while the program
  // is idle.
  impl_->backend.Read([this] { impl_->backend.RecordAccessibleEvents(); });
}

std::vector<AccessibleEvent> Program::AccessibleEvents() const {
  // The lambda returns by value, so the list is copied while the program is idle; the record
  // getters below work the same way.
  return impl_->backend.Read([this] { return impl_->backend.AccessibleEvents(); });
}

std::vector<StackingCall> Program::StackingCalls() const {
  return impl_->backend.Read([this] { return impl_->backend.StackingCalls(); });
}

std::vector<std::string> Program::OpenedTargets() const {
  return impl_->backend.Read([this] { return impl_->backend.OpenedTargets(); });
}

std::vector<MessageBoxShown> Program::MessageBoxes() const {
  return impl_->backend.Read([this] { return impl_->backend.MessageBoxes(); });
}

bool Program::MessageBoxOpen() const {
  return impl_->backend.Read([this] { return impl_->backend.MessageBoxOpen(); });
}

bool Program::Ended() const {
  return impl_->backend.Read([this] { return impl_->backend.Ended(); });
}

LocalMoment Program::Now() const {
  return impl_->backend.Read([this] { return impl_->backend.Now(); });
}

std::vector<std::string> Program::CreationOrder() const {
  return impl_->backend.Read([this] { return impl_->backend.CreationOrder(); });
}

std::vector<std::string> Program::HeldKeys() const {
  return impl_->backend.Read([this] { return impl_->backend.HeldKeys(); });
}

std::vector<std::string> Program::HandedOverTo() const {
  return impl_->backend.Read([this] { return impl_->backend.HandedOverTo(); });
}

}  // namespace ui::headless
