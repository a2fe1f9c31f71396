// The window model: control state from the design, lifetimes, and the raising of events.
#include "ui/ui.h"

#include <algorithm>
#include <stdexcept>

namespace ui {
namespace {

Backend* gBackend = nullptr;
int gEventDepth = 0;
std::vector<Window*> gLive;
std::vector<Window*> gClosed;  // closed while an event ran; released when the outermost ends

void ReleaseClosed() {
  while (!gClosed.empty()) {
    Window* window = gClosed.back();
    gClosed.pop_back();
    delete window;
  }
}

}  // namespace

void SetBackend(Backend* backend) {
  gBackend = backend;
}

Backend& TheBackend() {
  if (gBackend == nullptr) throw std::logic_error("no window backend installed");
  return *gBackend;
}

EventScope::EventScope() {
  ++gEventDepth;
}

EventScope::~EventScope() {
  if (--gEventDepth == 0) ReleaseClosed();
}

void Register(Window* window) {
  gLive.push_back(window);
}

std::vector<Window*> LiveWindows() {
  return gLive;
}

Window* FindWindow(std::string_view name) {
  for (Window* window : gLive) {
    if (!window->Closed() && window->Design().name == name) return window;
  }
  return nullptr;
}

void DestroyAllWindows() {
  std::vector<Window*> all = gLive;
  for (Window* window : all) {
    if (std::find(gClosed.begin(), gClosed.end(), window) == gClosed.end()) delete window;
  }
  ReleaseClosed();
  gLive.clear();
  gEventDepth = 0;
}

Window::Window(const WindowDesign& design)
    : design_(&design), caption_(design.caption), width_(design.width), height_(design.height) {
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
    controls_.push_back(std::move(c));
  }
}

Window::~Window() {
  peer_.reset();
  if (slot_ != nullptr && *slot_ == this) *slot_ = nullptr;
  gLive.erase(std::remove(gLive.begin(), gLive.end(), this), gLive.end());
}

void Window::Create() {
  peer_ = TheBackend().CreatePeer(*this);
  EventScope scope;
  Load();
}

void Window::Show() {
  if (closed_) return;
  shown_ = true;
  if (peer_) peer_->Show();
}

void Window::ShowModal() {
  if (closed_) return;
  EventScope scope;  // keeps this object alive until the modal run has returned
  shown_ = true;
  modal_ = true;
  TheBackend().RunModal(*this);
  modal_ = false;
}

void Window::Close() {
  if (closed_) return;
  closed_ = true;
  shown_ = false;
  peer_.reset();
  if (slot_ != nullptr && *slot_ == this) *slot_ = nullptr;
  gClosed.push_back(this);
  if (gEventDepth == 0) ReleaseClosed();  // no event of it runs: release it now
}

void Window::SetLeft(Twips left) {
  left_ = left;
  if (peer_) peer_->WindowChanged();
}

void Window::SetTop(Twips top) {
  top_ = top;
  if (peer_) peer_->WindowChanged();
}

void Window::SetWidth(Twips width) {
  width_ = width;
  if (peer_) peer_->WindowChanged();
}

void Window::SetHeight(Twips height) {
  height_ = height;
  if (peer_) peer_->WindowChanged();
}

void Window::SetCaption(std::string_view text) {
  caption_ = std::string(text);
  if (peer_) peer_->WindowChanged();
}

std::intptr_t Window::Handle() const {
  return peer_ ? peer_->Handle() : 0;
}

int Window::FindControl(std::string_view name, int index) const {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const ControlDesign& d = *controls_[i].design;
    if (d.name == name && d.index == index) return static_cast<int>(i);
  }
  return -1;
}

void Window::Changed(int id, Property what) {
  if (what == Property::Focus) focus_ = id;
  if (peer_ && !closed_) peer_->ControlChanged(id, what);
}

void Window::NativeMoved(Twips left, Twips top, Twips width, Twips height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

void Window::UserClick(int id) {
  EventScope scope;
  if (!closed_) Click(id);
}

void Window::UserMouseMove(int id) {
  EventScope scope;
  if (!closed_) MouseMove(id);
}

void Window::UserSelect(int id, int listIndex) {
  ControlState& c = MutableControl(id);
  if (listIndex >= -1 && listIndex < static_cast<int>(c.items.size())) c.listIndex = listIndex;
}

void Window::UserSetCheck(int id, int value) {
  MutableControl(id).value = value != 0 ? 1 : 0;
}

void Window::UserChooseOption(int id) {
  EventScope scope;
  if (!closed_) OptionButton(*this, id).SetValue(true);
}

void Window::UserFocus(int id) {
  focus_ = id;
}

void Window::UserKeyDown(int keyCode, int shift) {
  EventScope scope;
  if (!closed_ && design_->keyPreview) KeyDown(keyCode, shift);
}

void Window::UserClose() {
  EventScope scope;
  Close();
}

void Window::UserLostFocus() {
  EventScope scope;
  if (!closed_) LostFocus();
}

void Window::TimerTick(int id) {
  EventScope scope;
  if (closed_) return;
  ControlState& c = MutableControl(id);
  if (!c.timerEnabled || c.tickRunning) return;
  c.tickRunning = true;
  Tick(id);
  c.tickRunning = false;  // the object outlives a close inside the tick (EventScope)
}

// --- handles ---------------------------------------------------------------------------------

Picture Image::GetPicture() const {
  return w_->Control(id_).picture;
}

void Image::SetPicture(Picture picture) {
  w_->MutableControl(id_).picture = picture;
  w_->Changed(id_, Property::Picture);
}

bool Image::Visible() const {
  return w_->Control(id_).visible;
}

void Image::SetVisible(bool visible) {
  w_->MutableControl(id_).visible = visible;
  w_->Changed(id_, Property::Visible);
}

void Image::SetTooltip(std::string_view text) {
  w_->MutableControl(id_).tooltip = std::string(text);
  w_->Changed(id_, Property::Tooltip);
}

const std::string& Image::Tooltip() const {
  return w_->Control(id_).tooltip;
}

const std::string& Label::Caption() const {
  return w_->Control(id_).caption;
}

void Label::SetCaption(std::string_view text) {
  w_->MutableControl(id_).caption = std::string(text);
  w_->Changed(id_, Property::Caption);
}

Rgb Label::ForeColor() const {
  return w_->Control(id_).fore;
}

void Label::SetForeColor(Rgb colour) {
  w_->MutableControl(id_).fore = colour;
  w_->Changed(id_, Property::ForeColor);
}

bool Label::Bold() const {
  return w_->Control(id_).bold;
}

void Label::SetBold(bool bold) {
  w_->MutableControl(id_).bold = bold;
  w_->Changed(id_, Property::Bold);
}

Twips Label::Width() const {
  return w_->Control(id_).width;
}
Twips Label::Height() const {
  return w_->Control(id_).height;
}

void ComboBox::Clear() {
  ControlState& c = w_->MutableControl(id_);
  c.items.clear();
  c.listIndex = -1;
  w_->Changed(id_, Property::Items);
}

void ComboBox::AddItem(std::string_view text) {
  w_->MutableControl(id_).items.emplace_back(text);
  w_->Changed(id_, Property::Items);
}

int ComboBox::ListCount() const {
  return static_cast<int>(w_->Control(id_).items.size());
}

const std::string& ComboBox::List(int index) const {
  return w_->Control(id_).items.at(static_cast<std::size_t>(index));
}

int ComboBox::ListIndex() const {
  return w_->Control(id_).listIndex;
}

void ComboBox::SetListIndex(int index) {
  ControlState& c = w_->MutableControl(id_);
  if (index < -1 || index >= static_cast<int>(c.items.size())) return;
  c.listIndex = index;
  w_->Changed(id_, Property::ListIndex);
}

std::string ComboBox::Text() const {
  const ControlState& c = w_->Control(id_);
  if (c.listIndex < 0) return {};
  return c.items[static_cast<std::size_t>(c.listIndex)];
}

void ComboBox::SetText(std::string_view text) {
  ControlState& c = w_->MutableControl(id_);
  auto it = std::find(c.items.begin(), c.items.end(), text);
  c.listIndex = it == c.items.end() ? -1 : static_cast<int>(it - c.items.begin());
  w_->Changed(id_, Property::ListIndex);
}

void ComboBox::SetFocus() {
  w_->Changed(id_, Property::Focus);
}

int CheckBox::Value() const {
  return w_->Control(id_).value;
}

void CheckBox::SetValue(int value) {
  w_->MutableControl(id_).value = value != 0 ? 1 : 0;
  w_->Changed(id_, Property::Value);
}

void CheckBox::SetCaption(std::string_view text) {
  w_->MutableControl(id_).caption = std::string(text);
  w_->Changed(id_, Property::Caption);
}

const std::string& CheckBox::Caption() const {
  return w_->Control(id_).caption;
}

Twips CheckBox::Left() const {
  return w_->Control(id_).left;
}

void CheckBox::SetLeft(Twips left) {
  w_->MutableControl(id_).left = left;
  w_->Changed(id_, Property::Place);
}

bool OptionButton::Value() const {
  return w_->Control(id_).value != 0;
}

void OptionButton::SetValue(bool selected) {
  ControlState& c = w_->MutableControl(id_);
  bool was = c.value != 0;
  if (was == selected) return;
  c.value = selected ? 1 : 0;
  w_->Changed(id_, Property::Value);
  if (!selected) return;
  // The other buttons of the same array are cleared.
  for (int other = 0; other < w_->ControlCount(); ++other) {
    ControlState& o = w_->MutableControl(other);
    if (other != id_ && o.design->kind == Kind::OptionButton && o.design->name == c.design->name &&
        o.value != 0) {
      o.value = 0;
      w_->Changed(other, Property::Value);
    }
  }
  EventScope scope;
  w_->Click(id_);
}

void PushButton::SetCaption(std::string_view text) {
  w_->MutableControl(id_).caption = std::string(text);
  w_->Changed(id_, Property::Caption);
}

const std::string& PushButton::Caption() const {
  return w_->Control(id_).caption;
}

bool Timer::Enabled() const {
  return w_->Control(id_).timerEnabled;
}

void Timer::SetEnabled(bool enabled) {
  ControlState& c = w_->MutableControl(id_);
  if (c.timerEnabled == enabled) return;
  c.timerEnabled = enabled;
  w_->Changed(id_, Property::TimerEnabled);
}

int Timer::Interval() const {
  return w_->Control(id_).design->interval;
}

}  // namespace ui
