// The sticker, ClockFrm: the borderless bar at the top edge of the screen that shows the time
// left until the target date and carries the exit, options, dock and about buttons.
#pragma once

#include "ui/ui.h"

namespace sticker {

class ClockForm : public ui::Window {
 public:
  // Controls. ActImg(i) is button i's raised picture, ActImg_(i) the sunken one beneath it.
  ui::Image ActImg(int index) { return Named<ui::Image>("ActImg", index); }
  ui::Image ActImg_(int index) { return Named<ui::Image>("ActImg_", index); }
  ui::Image RArrow0() { return Named<ui::Image>("RArrow0"); }
  ui::Image RArrow1() { return Named<ui::Image>("RArrow1"); }
  ui::Image LArrow0() { return Named<ui::Image>("LArrow0"); }
  ui::Image LArrow1() { return Named<ui::Image>("LArrow1"); }
  ui::Label MorvaneTxt() { return Named<ui::Label>("MorvaneTxt"); }
  ui::Label Label1() { return Named<ui::Label>("Label1"); }
  ui::Timer Timer1() { return Named<ui::Timer>("Timer1"); }
  ui::Timer Action() { return Named<ui::Timer>("Action"); }
  ui::Timer DayTimer() { return Named<ui::Timer>("DayTimer"); }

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
};

// The sticker, created hidden on first use; it lives until the program ends.
ClockForm& ClockFrm();

}  // namespace sticker
