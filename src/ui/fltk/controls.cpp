// Fl_Choice, Fl_Check_Button, Fl_Round_Button and Fl_Button for the model's native controls.
#include "ui/fltk/controls.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string_view>

#include "ui/backend.h"
#include "ui/fltk/backend.h"
#include "ui/fltk/fonts.h"
#include "ui/fltk/scene.h"
#include "ui/pixels.h"

namespace ui::fltk {
namespace {

constexpr int kPageRows = 8;     // Page Up and Page Down move this many items
constexpr int kDroppedRows = 8;  // an open list shows at most this many items

// The open list's items, each as high as the field's text; the item under the pointer shows
// selected.
class DroppedItems final : public Fl_Hold_Browser {
 public:
  using Fl_Hold_Browser::Fl_Hold_Browser;
  int Row() const { return item_first() != nullptr ? item_height(item_first()) : textsize() + 2; }
  // The line under the pointer, counted from 1; 0 where there is none.
  int LineAt(int y) {
    void* item = find_item(y);
    return item != nullptr ? lineno(item) : 0;
  }
};

// A list's items dropped down in a borderless window of their own within the screen, at most
// eight high with a scroll bar: below the field where there is room, else above it. It holds
// the pointer and the keyboard while it is open; a click on an item or Enter chooses, Escape
// or a click elsewhere closes it unchanged.
class DroppedList final : public Fl_Menu_Window {
 public:
  DroppedList(int x, int y, int w, int h) : Fl_Menu_Window(x, y, w, h), items_(0, 0, w, h) {
    end();
    set_override();
    clear_border();
    set_menu_window();
    items_.box(FL_BORDER_BOX);
    items_.has_scrollbar(Fl_Browser_::VERTICAL);
    items_.format_char(0);  // the items' texts are shown as they are
  }

  DroppedItems& Items() { return items_; }
  bool Open() const { return !closed_; }
  // The chosen item, counted from 0; -1 when the list closed unchanged.
  int Chosen() const { return chosen_; }

  int handle(int event) override {
    switch (event) {
      case FL_PUSH:
        if (!Fl::event_inside(0, 0, w(), h())) {
          Close(-1);
          return 1;
        }
        onItem_ = !Fl::event_inside(&items_.scrollbar);
        return Fl_Menu_Window::handle(event);
      case FL_RELEASE: {
        const int result = Fl_Menu_Window::handle(event);
        if (onItem_ && Fl::event_inside(0, 0, w(), h())) {
          const int line = items_.LineAt(Fl::event_y());
          if (line > 0) Close(line - 1);
        }
        onItem_ = false;
        return result;
      }
      case FL_DRAG:
        if (!onItem_) return Fl_Menu_Window::handle(event);
        [[fallthrough]];
      case FL_MOVE:
        if (Fl::event_inside(0, 0, w(), h()) && !Fl::event_inside(&items_.scrollbar)) {
          const int line = items_.LineAt(Fl::event_y());
          if (line > 0 && line != items_.value()) items_.value(line);
        }
        return 1;
      case FL_KEYBOARD:
        return OnKey();
      case FL_SHORTCUT:
        return 1;  // nothing behind the open list reacts to the keys
      default:
        return Fl_Menu_Window::handle(event);
    }
  }

 private:
  void Close(int chosen) {
    chosen_ = chosen;
    closed_ = true;
  }

  void Select(int line) {
    line = std::clamp(line, 1, std::max(items_.size(), 1));
    items_.value(line);
    items_.make_visible(line);
  }

  int OnKey() {
    const int key = Fl::event_key();
    const int current = std::max(items_.value(), 1);
    const int rows = std::max(items_.h() / std::max(items_.Row(), 1), 1);
    switch (key) {
      case FL_Escape:
        Close(-1);
        break;
      case FL_Enter:
      case FL_KP_Enter:
      case FL_F + 4:
        Close(items_.value() - 1);
        break;
      case FL_Up:
      case FL_Down:
        if ((Fl::event_state() & FL_ALT) != 0) {
          Close(items_.value() - 1);
        } else {
          Select(current + (key == FL_Up ? -1 : 1));
        }
        break;
      case FL_Home:
        Select(1);
        break;
      case FL_End:
        Select(items_.size());
        break;
      case FL_Page_Up:
        Select(current - (rows - 1));
        break;
      case FL_Page_Down:
        Select(current + (rows - 1));
        break;
      default:
        break;
    }
    return 1;
  }

  DroppedItems items_;
  bool onItem_ = false;
  bool closed_ = false;
  int chosen_ = -1;
};

// A control that tells its window when it takes the keyboard focus.
template <class Base>
class Reporting : public Base {
 public:
  Reporting(int x, int y, int w, int h, Controls& controls, int id)
      : Base(x, y, w, h), controls_(controls), id_(id) {}
  // The base class decides first: the model hears of the focus only when the widget accepted it,
  // so a refused FL_FOCUS is not reported.
  int handle(int event) override {
    const int result = Base::handle(event);
    if (event == FL_FOCUS && result != 0) controls_.Focused(id_);
    return result;
  }

 protected:
  Controls& controls_;
  int id_;
};

// A check box or option button draws its ground over the whole width its design gives it, but
// its focus mark only around its box and caption, as far as the caption goes: the width may run
// past the dialog's edge (the check box's German caption is short, and its left edge further
// right), where the mark would be cut off.
template <class Base>
class CaptionFocus : public Base {
 public:
  using Base::Base;

  void draw() override {
    const int full = this->w();
    int textW = 0;
    int textH = 0;
    this->measure_label(textW, textH);
    // Fl_Light_Button's layout: the box's edge, 2 px, the mark as wide as the text is high,
    // 2 px, the caption; and 3 px after it.
    const int used = Fl::box_dx(this->box()) + 2 + this->labelsize() + 2 + textW + 3;
    if (used >= full) {
      Base::draw();
      return;
    }
    fl_color(this->color());
    fl_rectf(this->x() + used, this->y(), full - used, this->h());
    this->w(used);
    Base::draw();
    this->w(full);
  }
};

// A drop-down list with the keys of the desktop's lists: the arrows, Home, End, Page Up and Page
// Down move the choice, a letter picks the next item it starts, Alt+Down and F4 drop the list.
class ListBox final : public Reporting<Fl_Choice> {
 public:
  using Reporting<Fl_Choice>::Reporting;

  int handle(int event) override {
    if (event == FL_KEYBOARD && Fl::focus() == this) {
      if (const int handled = OnKey()) return handled;
    }
    if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE && active_r()) {
      if (Fl::visible_focus() && Fl::focus() != this) take_focus();
      Drop();
      return 1;
    }
    if (event == FL_FOCUS || event == FL_UNFOCUS) redraw();
    return Reporting<Fl_Choice>::handle(event);
  }

  // A field with the chosen item and a down arrow at its right end; the item shows selected
  // while the list has the focus.
  void draw() override {
    const bool focused = Fl::focus() == this;
    fl_color(color());
    fl_rectf(x(), y(), w(), h());
    fl_color(ColourOf(focused ? kFocusBorder : kBorder));
    fl_rect(x(), y(), w(), h());
    const int arrow = std::max(h() * 2 / 5, 5) | 1;  // odd, so the tip is one pixel
    const int arrowLeft = x() + w() - arrow - std::max(h() / 4, 3);
    const int arrowTop = y() + (h() - arrow / 2) / 2;
    fl_color(active_r() ? FL_BLACK : fl_inactive(FL_BLACK));
    fl_polygon(arrowLeft, arrowTop, arrowLeft + arrow, arrowTop, arrowLeft + arrow / 2,
               arrowTop + arrow / 2 + 1);
    const Fl_Menu_Item* item = mvalue();
    if (item == nullptr || item->label() == nullptr) return;
    const int inset = std::max(h() / 10, 2);
    const int textRight = arrowLeft - inset;
    if (focused) {
      fl_color(ColourOf(kSelection));
      fl_rectf(x() + inset, y() + inset, textRight - x() - inset, h() - 2 * inset);
    }
    // The item shows whole: where the face that stands in for the design's is wider, at the
    // largest size that fits between the margin and the arrow.
    const std::string_view text = item->label();
    const int room = textRight - x() - 2 * inset;
    fl_font(textfont(), FittingSize(textsize(), room, [&](int size) {
              fl_font(textfont(), size);
              return TextWidth(text);
            }));
    fl_color(focused ? FL_WHITE : FL_BLACK);
    fl_push_clip(x() + inset, y(), textRight - x() - inset, h());
    const int baseline = y() + (h() + fl_height()) / 2 - fl_descent();
    fl_draw(text.data(), static_cast<int>(text.size()), x() + 2 * inset, baseline);
    fl_pop_clip();
  }

 private:
  static constexpr Rgb kBorder{0x7A7A7A};
  static constexpr Rgb kFocusBorder{0x0078D7};
  static constexpr Rgb kSelection{0x0078D7};

  // Three items make a size() of 4 and a count of 3. A list that never got a menu has a size() of
  // 0, which max keeps from turning into -1.
  int Count() const { return std::max(size() - 1, 0); }  // size() counts the terminator

  // Takes an index beyond either end and stops at the first or last item, so the keys need no
  // range checks of their own. The list must not be empty, or clamp would get an upper bound of
  // -1; OnKey returns early for that case. Choosing the current item again reports nothing.
  void Choose(int index) {
    index = std::clamp(index, 0, Count() - 1);
    if (index == value()) return;
    value(index);
    // value() only sets the choice; the callback has to be run by hand for the model to learn of
    // it.
    do_callback();
  }

  int OnKey() {
    const int count = Count();
    if (count == 0) return 0;
    const int current = value();
    const int key = Fl::event_key();
    const bool alt = (Fl::event_state() & FL_ALT) != 0;
    if ((alt && key == FL_Down) || key == FL_F + 4 ||
        (key == ' ' && (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == 0)) {
      Drop();
      return 1;
    }
    if (alt || (Fl::event_state() & (FL_CTRL | FL_META)) != 0) return 0;
    switch (key) {
      case FL_Up:
      case FL_Left:
        Choose(current < 0 ? 0 : current - 1);
        return 1;
      case FL_Down:
      case FL_Right:
        Choose(current < 0 ? 0 : current + 1);
        return 1;
      case FL_Home:
        Choose(0);
        return 1;
      case FL_End:
        Choose(count - 1);
        return 1;
      case FL_Page_Up:
        Choose(current < 0 ? 0 : current - kPageRows);
        return 1;
      case FL_Page_Down:
        Choose(current < 0 ? 0 : current + kPageRows);
        return 1;
      default:
        break;
    }
    const char* typed = Fl::event_text();
    if (Fl::event_length() == 1 && std::isgraph(static_cast<unsigned char>(typed[0]))) {
      const int letter = std::tolower(static_cast<unsigned char>(typed[0]));
      for (int step = 1; step <= count; ++step) {
        const int index = (current + step + count) % count;
        const char* text = menu()[index].label();
        if (text != nullptr && std::tolower(static_cast<unsigned char>(text[0])) == letter) {
          Choose(index);
          return 1;
        }
      }
      return 1;
    }
    return 0;
  }

  // Drops the list down within the primary monitor and waits until it closes: at most eight
  // items high, below the field where they fit, else above it, else on the side with more room;
  // the current item selected and in view.
  void Drop() {
    const int count = Count();
    if (count == 0 || window() == nullptr) return;
    const Box screen = PrimaryScreen();
    const int fieldLeft = window()->x_root() + x();
    const int fieldTop = window()->y_root() + y();
    const int fieldBottom = fieldTop + h();
    DroppedList list(0, 0, w(), 1);
    DroppedItems& items = list.Items();
    items.textfont(textfont());
    items.textsize(textsize());
    for (int i = 0; i < count; ++i)
      items.add(menu()[i].label() != nullptr ? menu()[i].label() : "");
    const int row = std::max(items.Row(), 1);
    const int frame = Fl::box_dh(items.box());
    const int below = screen.Bottom() - fieldBottom;
    const int above = fieldTop - screen.y;
    int rows = std::min(count, kDroppedRows);
    bool down = rows * row + frame <= below || below >= above;
    const int room = down ? below : above;
    rows = std::clamp((room - frame) / row, 1, rows);
    const int height = rows * row + frame;
    const int width = std::min(w(), std::max(screen.w, 1));
    const int left = std::clamp(fieldLeft, screen.x, std::max(screen.Right() - width, screen.x));
    const int top = down ? std::min(fieldBottom, std::max(screen.Bottom() - height, screen.y))
                         : std::max(fieldTop - height, screen.y);
    list.resize(left, top, width, height);
    items.resize(0, 0, width, height);
    const int current = value() >= 0 ? value() + 1 : 1;
    items.value(current);
    items.topline(std::clamp(current, 1, std::max(count - rows + 1, 1)));
    Fl_Widget_Tracker field(this);
    list.show();
    Fl::grab(&list);
    while (list.Open() && list.shown() && field.exists() && window()->shown()) Fl::wait();
    if (Fl::grab() == &list) Fl::grab(nullptr);
    list.hide();
    if (!field.exists()) return;
    if (list.Chosen() >= 0) Choose(list.Chosen());
    redraw();
  }
};

// An option button of a control array, which is one tab stop as in the desktop's dialogs: the
// keyboard's focus enters the array at its chosen member (the others take it from a click
// alone), and the arrow keys move to the next or previous member and choose it.
class OptionBox final : public CaptionFocus<Reporting<Fl_Round_Button>> {
 public:
  OptionBox(int x, int y, int w, int h, Controls& controls, int id, std::string_view array)
      : CaptionFocus<Reporting<Fl_Round_Button>>(x, y, w, h, controls, id), array_(array) {}

  int handle(int event) override {
    if (event == FL_FOCUS && Fl::event() != FL_PUSH && value() == 0 && Chosen() != nullptr) {
      return 0;
    }
    if (event == FL_KEYBOARD && Fl::focus() == this &&
        (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == 0) {
      switch (Fl::event_key()) {
        case FL_Up:
        case FL_Left:
          MoveBy(-1);
          return 1;
        case FL_Down:
        case FL_Right:
          MoveBy(1);
          return 1;
        default:
          break;
      }
    }
    return CaptionFocus<Reporting<Fl_Round_Button>>::handle(event);
  }

 private:
  // The members of this button's array, in the window's child order (the tab order).
  std::vector<OptionBox*> Members() const {
    std::vector<OptionBox*> members;
    const Fl_Group* group = parent();
    for (int i = 0; group != nullptr && i < group->children(); ++i) {
      // The cast skips the window's other widgets; comparing names keeps several arrays in one
      // window apart.
      auto* member = dynamic_cast<OptionBox*>(group->child(i));
      if (member != nullptr && member->array_ == array_) members.push_back(member);
    }
    return members;
  }

  OptionBox* Chosen() const {
    for (OptionBox* member : Members()) {
      if (member->value() != 0) return member;
    }
    return nullptr;
  }

  // The step wraps at both ends: among three members, -1 from index 0 gives (-1 % 3 + 3) % 3 = 2,
  // and +1 from index 2 gives 0. An array of one has nowhere to go.
  void MoveBy(int step) {
    const std::vector<OptionBox*> members = Members();
    const auto self = std::find(members.begin(), members.end(), this);
    if (self == members.end() || members.size() < 2) return;
    const int count = static_cast<int>(members.size());
    const int index = static_cast<int>(self - members.begin());
    OptionBox* next = members[static_cast<std::size_t>(((index + step) % count + count) % count)];
    // The values are set before the focus moves, because handle() refuses the focus to an unchosen
    // member while another is chosen. Only members of this array are touched.
    for (OptionBox* member : members) member->value(member == next ? 1 : 0);
    next->take_focus();
    // Setting the value runs no callback, so the new choice is reported here, once, by the member
    // that gained it.
    next->do_callback();
  }

  std::string_view array_;
};

}  // namespace

// Widgets keep bare pointers to the label, tooltip and menu items, and the callback keeps a
// pointer to the entry. The entries are therefore held by unique_ptr, which leaves their addresses
// fixed, and a widget must be given its pointer anew whenever one of these texts changes.
struct Controls::Entry {
  Controls* owner = nullptr;
  int id = -1;
  Kind kind = Kind::Label;
  Fl_Widget* widget = nullptr;  // a child of the window, which deletes it
  std::string label;
  std::string tooltip;
  std::vector<std::string> itemTexts;
  std::vector<Fl_Menu_Item> items;
};

namespace {

void OnCallback(Fl_Widget* /*widget*/, void* data) {
  auto* entry = static_cast<Controls::Entry*>(data);
  entry->owner->Report(entry->id);
}

}  // namespace

// Created in tab order, the order FLTK moves the focus in.
Controls::Controls(Fl_Group& group, ui::Window& window, const Scene& scene, int dpi)
    : group_(group), window_(&window), scene_(scene), dpi_(dpi) {
  const int count = ControlCount(window);
  entries_.resize(static_cast<std::size_t>(count));
  std::vector<int> order;
  for (int id = 0; id < count; ++id) {
    const Kind kind = StateOf(window, id).design->kind;
    if (!IsWindowless(kind) && kind != Kind::Timer) order.push_back(id);
  }
  std::stable_sort(order.begin(), order.end(), [&window](int a, int b) {
    const int ta = StateOf(window, a).design->tabIndex;
    const int tb = StateOf(window, b).design->tabIndex;
    return (ta < 0 ? INT_MAX : ta) < (tb < 0 ? INT_MAX : tb);
  });

  group.begin();
  for (int id : order) {
    const ControlState& state = StateOf(window, id);
    const ControlDesign& design = *state.design;
    auto entry = std::make_unique<Entry>();
    entry->owner = this;
    entry->id = id;
    entry->kind = design.kind;
    Fl_Widget* widget = nullptr;
    switch (design.kind) {
      case Kind::ComboBox: {
        auto* list = new ListBox(0, 0, 1, 1, *this, id);
        list->textfont(FontOf(design.font.face, design.font.bold));
        list->textsize(FontPixels(design.font.points, dpi));
        list->down_box(FL_BORDER_BOX);
        widget = list;
        break;
      }
      case Kind::CheckBox:
        widget = new CaptionFocus<Reporting<Fl_Check_Button>>(0, 0, 1, 1, *this, id);
        break;
      case Kind::OptionButton: {
        auto* button = new OptionBox(0, 0, 1, 1, *this, id, design.name);
        button->type(FL_RADIO_BUTTON);
        widget = button;
        break;
      }
      default:
        widget = new Reporting<Fl_Button>(0, 0, 1, 1, *this, id);
        break;
    }
    widget->labelfont(FontOf(design.font.face, design.font.bold));
    widget->labelsize(FontPixels(design.font.points, dpi));
    widget->labelcolor(ColourOf(state.fore));
    widget->color(ColourOf(design.back));
    if (design.kind == Kind::CheckBox || design.kind == Kind::OptionButton) {
      // A filled ground, so that a redraw of the control alone does not draw its text twice.
      widget->box(FL_FLAT_BOX);
      widget->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
      widget->selection_color(FL_FOREGROUND_COLOR);
    }
    if (design.tabIndex < 0) widget->clear_visible_focus();
    // As on the desktop, a button acts when it is released, not when it is pressed.
    widget->callback(&OnCallback, entry.get());
    widget->when(FL_WHEN_RELEASE);
    entry->widget = widget;
    entries_[static_cast<std::size_t>(id)] = std::move(entry);
    any_ = true;
    SetCaption(id);
    Fill(id);
    if (design.kind == Kind::CheckBox || design.kind == Kind::OptionButton) {
      static_cast<Fl_Button*>(widget)->value(state.value != 0 ? 1 : 0);
    }
    if (!state.tooltip.empty()) {
      entries_[static_cast<std::size_t>(id)]->tooltip = LabelText(state.tooltip, true);
      widget->tooltip(entries_[static_cast<std::size_t>(id)]->tooltip.c_str());
    }
    Place(id);
    Show(id);
  }
  group.end();
}

// The window deletes the widgets before the controls: there is none left to touch here.
Controls::~Controls() = default;

// Place and Visible are dealt with before the test for a missing entry, since a windowless control
// has no widget of its own but its change can still move or hide others.
void Controls::Changed(int id, Property what) {
  if (window_ == nullptr || id < 0 || id >= static_cast<int>(entries_.size())) return;
  Entry* entry = entries_[static_cast<std::size_t>(id)].get();
  if (what == Property::Place || what == Property::Visible) {
    // A frame takes its contents along: every control is placed and shown anew.
    for (int other = 0; other < static_cast<int>(entries_.size()); ++other) {
      if (!entries_[static_cast<std::size_t>(other)]) continue;
      Place(other);
      Show(other);
    }
    return;
  }
  if (entry == nullptr) return;
  const ControlState& state = StateOf(*window_, id);
  switch (what) {
    case Property::Caption:
      SetCaption(id);
      break;
    case Property::Tooltip:
      entry->tooltip = LabelText(state.tooltip, true);
      entry->widget->tooltip(state.tooltip.empty() ? nullptr : entry->tooltip.c_str());
      break;
    case Property::ForeColor:
      entry->widget->labelcolor(ColourOf(state.fore));
      entry->widget->redraw();
      break;
    case Property::Items:
    case Property::ListIndex:
      Fill(id);
      break;
    case Property::Value:
      if (entry->kind == Kind::CheckBox || entry->kind == Kind::OptionButton) {
        static_cast<Fl_Button*>(entry->widget)->value(state.value != 0 ? 1 : 0);
      }
      break;
    // A hidden window cannot take the focus yet, so the id is kept for TakePendingFocus. A later
    // request replaces it, and one granted at once clears it.
    case Property::Focus: {
      Fl_Window* top = entry->widget->window();
      if (top != nullptr && top->shown()) {
        entry->widget->take_focus();
        pendingFocus_ = -1;
      } else {
        pendingFocus_ = id;  // taken when the window shows
      }
      break;
    }
    default:
      break;
  }
}

Fl_Widget* Controls::Widget(int id) const {
  if (id < 0 || id >= static_cast<int>(entries_.size())) return nullptr;
  const Entry* entry = entries_[static_cast<std::size_t>(id)].get();
  return entry != nullptr ? entry->widget : nullptr;
}

bool Controls::TakePendingFocus() {
  if (pendingFocus_ < 0) return false;
  Entry* entry = entries_[static_cast<std::size_t>(pendingFocus_)].get();
  // Cleared first, so that a request is served once only.
  pendingFocus_ = -1;
  if (entry == nullptr) return false;
  entry->widget->take_focus();
  return true;
}

// Reads the new state back from the widget and hands it to the model. The entry exists, because
// the id comes from the entry registered with the callback.
void Controls::Report(int id) {
  if (window_ == nullptr) return;
  Entry* entry = entries_[static_cast<std::size_t>(id)].get();
  switch (entry->kind) {
    case Kind::ComboBox:
      input::Select(*window_, id, static_cast<Fl_Choice*>(entry->widget)->value());
      break;
    case Kind::CheckBox:
      input::SetCheck(*window_, id, static_cast<Fl_Button*>(entry->widget)->value());
      break;
    case Kind::OptionButton:
      // Only the button that is switched on speaks for its array; one being switched off stays
      // silent.
      if (static_cast<Fl_Button*>(entry->widget)->value() != 0) input::ChooseOption(*window_, id);
      break;
    default:
      input::Click(*window_, id);
      break;
  }
}

void Controls::Focused(int id) {
  if (window_ != nullptr) input::Focus(*window_, id);
}

void Controls::Place(int id) {
  Entry* entry = entries_[static_cast<std::size_t>(id)].get();
  if (entry == nullptr) return;
  const Box place = scene_.Place(id);
  entry->widget->resize(place.x, place.y, std::max(place.w, 1), std::max(place.h, 1));
  Fit(id);
  group_.redraw();
}

// A caption shows whole: where the face that stands in for the design's is wider, at the largest
// size at which it fits beside what the control draws with it. A check box or option button
// draws its mark as large as the text's size, 2 pixels from its edge and 2 from the text; a push
// button centres its caption within its raised edges.
void Controls::Fit(int id) {
  Entry* entry = entries_[static_cast<std::size_t>(id)].get();
  if (!fitting_ || entry == nullptr || window_ == nullptr || entry->kind == Kind::ComboBox) {
    return;
  }
  const ControlState& state = StateOf(*window_, id);
  const ui::Font& font = state.design->font;
  Fl_Widget& widget = *entry->widget;
  const std::string shown =
      entry->kind == Kind::PushButton ? ShownCaption(state.caption) : state.caption;
  const bool marked = entry->kind != Kind::PushButton;
  const int room = widget.w() - Fl::box_dw(widget.box()) - 4;
  const int size = UseFittingFont(font, font.bold, dpi_, shown, room, marked ? 1 : 0);
  if (size != widget.labelsize()) {
    widget.labelsize(size);
    widget.redraw();
  }
}

void Controls::StartFitting() {
  if (fitting_) return;
  fitting_ = true;
  for (std::size_t id = 0; id < entries_.size(); ++id) Fit(static_cast<int>(id));
}

void Controls::Show(int id) {
  Entry* entry = entries_[static_cast<std::size_t>(id)].get();
  if (entry == nullptr || window_ == nullptr) return;
  if (Showing(*window_, id)) {
    entry->widget->show();
  } else {
    entry->widget->hide();
  }
}

void Controls::SetCaption(int id) {
  Entry* entry = entries_[static_cast<std::size_t>(id)].get();
  if (entry == nullptr || window_ == nullptr || entry->kind == Kind::ComboBox) return;
  entry->label = LabelText(StateOf(*window_, id).caption, entry->kind == Kind::PushButton);
  entry->widget->label(entry->label.c_str());
  Fit(id);
  entry->widget->redraw();
}

// The list shows the model's items; its labels are copies the menu points to.
void Controls::Fill(int id) {
  Entry* entry = entries_[static_cast<std::size_t>(id)].get();
  if (entry == nullptr || window_ == nullptr || entry->kind != Kind::ComboBox) return;
  const ControlState& state = StateOf(*window_, id);
  auto* list = static_cast<Fl_Choice*>(entry->widget);
  std::vector<std::string> texts;
  texts.reserve(state.items.size());
  for (const std::string& item : state.items) texts.push_back(LabelText(item, false));
  // A change of the chosen index alone leaves the menu as it is.
  if (texts != entry->itemTexts) {
    entry->itemTexts = std::move(texts);
    // One item more than there are texts: the last keeps a null text, which marks the end of the
    // menu for FLTK.
    entry->items.assign(entry->itemTexts.size() + 1, Fl_Menu_Item{});
    for (std::size_t i = 0; i < entry->itemTexts.size(); ++i) {
      entry->items[i].text = entry->itemTexts[i].c_str();
    }
    list->menu(entry->items.data());
  }
  // The choice is applied after the menu, because installing a menu resets it. An index out of
  // range, such as -1, shows an empty field.
  if (state.listIndex >= 0 && state.listIndex < static_cast<int>(entry->itemTexts.size())) {
    list->value(state.listIndex);
  } else {
    list->value(static_cast<const Fl_Menu_Item*>(nullptr));
  }
  list->redraw();
}

}  // namespace ui::fltk
