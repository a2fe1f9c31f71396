// The about box, AboutFrm: title, the author's addresses, which it hands to the system's opener
// when clicked, and a credit line. It closes on Escape or its exit image, 200 ms after showing
// the pressed image, and at once when it loses the focus.
#pragma once

#include <string_view>

#include "about/about_frm_design.h"
#include "ui/window.h"

namespace about {

class AboutForm : public ui::Window {
 public:
  // Controls. ActImg(0) is the normal exit image, ActImg(1) the pressed one over it.
  ui::Image ActImg(int index) { return {*this, ArrayMember(kActImg, index)}; }
  ui::Image Image1(int index) { return {*this, ArrayMember(kImage1, index)}; }
  ui::Label Label1(int index) { return {*this, ArrayMember(kLabel1, index)}; }
  ui::Label Label2() { return {*this, kLabel2}; }
  ui::Label Label3() { return {*this, kLabel3}; }
  ui::Label EmailTxt() { return {*this, kEmailTxt}; }
  ui::Label UrlTxt() { return {*this, kUrlTxt}; }
  ui::Timer Timer1() { return {*this, kTimer1}; }

  // Handlers, named as the system names them.
  void AboutFrm_Load();
  void ActImg_Click(int index);
  void AboutFrm_KeyDown(ui::Key key, int shift);
  void Timer1_Timer();
  void AboutFrm_LostFocus();
  void EmailTxt_Click();
  void UrlTxt_Click();
  void EmailTxt_MouseMove();
  void UrlTxt_MouseMove();
  void Frame1_MouseMove();

 protected:
  void Load() override { AboutFrm_Load(); }
  void Click(int id) override;
  void MouseMove(int id) override;
  void KeyDown(ui::Key key, int shift) override { AboutFrm_KeyDown(key, shift); }
  void LostFocus() override { AboutFrm_LostFocus(); }
  void Tick(int timerId) override;

 private:
  friend class ui::Single<AboutForm>;
  AboutForm();
};

// The about box, created hidden (with its load step) on first use; closing destroys it.
AboutForm& AboutFrm();

}  // namespace about
