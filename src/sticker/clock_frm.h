// The sticker, ClockFrm: the borderless bar at the top edge of the screen that shows the time
// left until the target date and carries the exit, options, dock and about buttons.
#pragma once

#include "ui/ui.h"

namespace sticker {

class ClockForm : public ui::Window {
 public:
  // Controls. ActImg(i) is button i's raised picture, ActImg_(i) the sunken one beneath it.
  ui::Image ActImg(int index) { return ImageNamed("ActImg", index); }
  ui::Image ActImg_(int index) { return ImageNamed("ActImg_", index); }
  ui::Image RArrow0() { return ImageNamed("RArrow0"); }
  ui::Image RArrow1() { return ImageNamed("RArrow1"); }
  ui::Image LArrow0() { return ImageNamed("LArrow0"); }
  ui::Image LArrow1() { return ImageNamed("LArrow1"); }
  ui::Label MorvaneTxt() { return ui::Label(*this, Id("MorvaneTxt")); }
  ui::Label Label1() { return ui::Label(*this, Id("Label1")); }
  ui::Timer Timer1() { return ui::Timer(*this, Id("Timer1")); }
  ui::Timer Action() { return ui::Timer(*this, Id("Action")); }
  ui::Timer DayTimer() { return ui::Timer(*this, Id("DayTimer")); }

  // Handlers, named as the system names them.
  void ClockFrm_Initialize();
  void ActImg_Click(int index);
  void Action_Timer();
  void DayTimer_Timer();
  void Timer1_Timer();

 protected:
  void Load() override { ClockFrm_Initialize(); }
  void Click(int id) override;
  void Tick(int timerId) override;

 private:
  friend class ui::Single<ClockForm>;
  ClockForm();

  // The id of a control of the design table.
  int Id(std::string_view name, int index = -1) const { return FindControl(name, index); }
  ui::Image ImageNamed(std::string_view name, int index = -1) {
    return ui::Image(*this, Id(name, index));
  }
};

// The sticker, created hidden on first use; it lives until the program ends.
ClockForm& ClockFrm();

}  // namespace sticker
