// The sticker, ClockFrm: the borderless bar at the top edge of the screen that shows the time
// left until the target date and carries the exit, options, dock and about buttons.
#pragma once

#include <string>

#include "sticker/clock_frm_design.h"
#include "ui/window.h"

namespace sticker {

class ClockForm : public ui::Window {
 public:
  // Controls. ActImg(i) is button i's raised picture, ActImg_(i) the sunken one beneath it.
  ui::Image ActImg(int index) { return {*this, ArrayMember(kActImg, index)}; }
  ui::Image ActImg_(int index) { return {*this, ArrayMember(kActImg_, index)}; }
  ui::Image RArrow0() { return {*this, kRArrow0}; }
  ui::Image RArrow1() { return {*this, kRArrow1}; }
  ui::Image LArrow0() { return {*this, kLArrow0}; }
  ui::Image LArrow1() { return {*this, kLArrow1}; }
  ui::Label MorvaneTxt() { return {*this, kMorvaneTxt}; }
  ui::Label Label1() { return {*this, kLabel1}; }
  ui::Timer Timer1() { return {*this, kTimer1}; }
  ui::Timer Action() { return {*this, kAction}; }
  ui::Timer DayTimer() { return {*this, kDayTimer}; }

  // Handlers, named as the system names them.
  void ClockFrm_Initialize();
  void ActImg_Click(int index);
  void Action_Timer();
  void DayTimer_Timer();
  void Timer1_Timer();
  void ClockFrm_DisplayChanged();

 protected:
  void Load() override { ClockFrm_Initialize(); }
  void DisplayChanged() override { ClockFrm_DisplayChanged(); }
  void Click(int id) override;
  void Tick(int timerId) override;

 private:
  friend class ui::Single<ClockForm>;
  ClockForm();

  std::string text_;  // the remaining-time text, rebuilt in place on every refresh
};

// The sticker, created hidden on first use; it lives until the program ends.
ClockForm& ClockFrm();

}  // namespace sticker
