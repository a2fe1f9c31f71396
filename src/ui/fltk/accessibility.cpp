// The FLTK side of the accessibility bridge: places in pixels from the native windows and their
// scenes, activation from FLTK's focus, actions carried out as a click of the mouse would, and
// the bridge's connection to the bus watched from FLTK's loop.
#include "ui/fltk/accessibility.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>

#include <algorithm>
#include <string>

#include "ui/fltk/backend.h"
#include "ui/fltk/window.h"
#include "ui/linux/atspi_bridge.h"

namespace ui::fltk {
namespace {

using linux::atspi::ScreenBox;

NativeWindow* NativeOf(const Backend& backend, const ui::Window& window) {
  for (NativeWindow* native : backend.Windows()) {
    if (native->Model() == &window) return native;
  }
  return nullptr;
}

class FltkHost final : public linux::atspi::Host {
 public:
  explicit FltkHost(Backend& backend) : backend_(backend) {}

  ScreenBox WindowBox(const ui::Window& window) const override {
    const NativeWindow* native = NativeOf(backend_, window);
    if (native == nullptr) return {};
    return {native->x(), native->y(), native->w(), native->h()};
  }
  ScreenBox ControlBox(const ui::Window& window, int id) const override {
    const NativeWindow* native = NativeOf(backend_, window);
    if (native == nullptr) return {};
    const Box box = native->ControlBox(id);
    return {box.x, box.y, box.w, box.h};
  }
  bool Active(const ui::Window& window) const override {
    const NativeWindow* native = NativeOf(backend_, window);
    return native != nullptr && native->Focused();
  }
  bool TakesInput(const ui::Window& window) const override {
    const NativeWindow* native = NativeOf(backend_, window);
    return native != nullptr && native->TakesInput();
  }
  void Later(void (*run)()) override { Fl::add_timeout(0.0, &Run, reinterpret_cast<void*>(run)); }
  // The toolkit's own controls are clicked through the toolkit, which tells the model as a click
  // of the mouse does; a windowless one is clicked in its middle, where the click lands on
  // whatever lies on top (a pressed button's on its sunken picture).
  void Perform(ui::Window& model, const AccessibleNode& node) override {
    NativeWindow* native = NativeOf(backend_, model);
    if (native == nullptr || !native->shown()) return;
    if (IsWindowless(StateOf(model, node.control).design->kind)) {
      const Box box = native->ControlBox(node.control);
      const int hit = native->HitTest(box.x + box.w / 2, box.y + box.h / 2);
      Guarded([&] { PerformAccessibleAction(model, node, hit); });
      return;
    }
    auto* button = static_cast<Fl_Button*>(native->Widget(node.control));
    if (button == nullptr || !button->visible_r()) return;
    switch (node.action) {
      case AccessibleAction::Toggle:
        button->value(button->value() == 0 ? 1 : 0);
        break;
      case AccessibleAction::Select:
        if (button->value() != 0) return;  // choosing the chosen option changes nothing
        button->setonly();
        break;
      default:
        break;
    }
    button->do_callback();
  }
  void Watch(int fd, bool forWriting, double seconds, void (*ready)()) override {
    if (watched_ >= 0) Fl::remove_fd(watched_);
    Fl::remove_timeout(&OnTime, this);
    ready_ = ready;
    watched_ = fd;
    if (fd >= 0) Fl::add_fd(fd, forWriting ? FL_READ | FL_WRITE : FL_READ, &OnReady, this);
    if (seconds >= 0) Fl::add_timeout(seconds, &OnTime, this);
  }

 private:
  static void Run(void* run) {
    Guarded([run] { reinterpret_cast<void (*)()>(run)(); });
  }
  static void OnReady(int /*fd*/, void* host) { OnTime(host); }
  static void OnTime(void* host) {
    Guarded([host] { static_cast<FltkHost*>(host)->ready_(); });
  }

  Backend& backend_;
  int watched_ = -1;
  void (*ready_)() = nullptr;
};

FltkHost* gHost = nullptr;

}  // namespace

void JoinAccessibilityBus(Backend& backend, const std::string& address) {
  static FltkHost host(backend);
  if (linux::atspi::Join(host, address)) gHost = &host;
}

AccessibleMessage::AccessibleMessage(Fl_Window& window, Fl_Widget& ok, std::string_view title,
                                     std::string_view prompt)
    : Alert(std::string(title), std::string(prompt), ok.label() != nullptr ? ok.label() : ""),
      window_(&window),
      ok_(&ok),
      joined_(gHost != nullptr) {
  if (joined_) linux::atspi::AlertShown(*this);
}

AccessibleMessage::~AccessibleMessage() {
  if (joined_) linux::atspi::AlertClosed(*this);
}

ScreenBox AccessibleMessage::WindowBox() const {
  return {window_->x(), window_->y(), window_->w(), window_->h()};
}

ScreenBox AccessibleMessage::OkBox() const {
  return {ok_->x(), ok_->y(), ok_->w(), ok_->h()};
}

bool AccessibleMessage::Active() const {
  return Fl::focus() != nullptr && Fl::focus()->window() == window_;
}

bool AccessibleMessage::OkFocused() const {
  return Fl::focus() == ok_;
}

void AccessibleMessage::PressOk() {
  if (window_->shown()) ok_->do_callback();
}

}  // namespace ui::fltk
