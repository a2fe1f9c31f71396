// The about box, AboutFrm: title, the author's addresses, which it hands to the system's opener
// when clicked, and a credit line. It closes on Escape or its exit image, 200 ms after showing
// the pressed image, and at once when it loses the focus.
#pragma once

#include <string_view>

#include "ui/ui.h"

namespace about {

class AboutForm : public ui::Window {
 public:
  // Controls. ActImg(0) is the normal exit image, ActImg(1) the pressed one over it.
  ui::Image ActImg(int index) { return ui::Image(*this, Id("ActImg", index)); }
  ui::Image Image1(int index) { return ui::Image(*this, Id("Image1", index)); }
  ui::Label Label1(int index) { return ui::Label(*this, Id("Label1", index)); }
  ui::Label Label2() { return ui::Label(*this, Id("Label2")); }
  ui::Label Label3() { return ui::Label(*this, Id("Label3")); }
  ui::Label EmailTxt() { return ui::Label(*this, Id("EmailTxt")); }
  ui::Label UrlTxt() { return ui::Label(*this, Id("UrlTxt")); }
  ui::Timer Timer1() { return ui::Timer(*this, Id("Timer1")); }

  // Handlers, named as the system names them.
  void AboutFrm_Load();
  void ActImg_Click(int index);
  void AboutFrm_KeyDown(int keyCode, int shift);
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
  void KeyDown(int keyCode, int shift) override { AboutFrm_KeyDown(keyCode, shift); }
  void LostFocus() override { AboutFrm_LostFocus(); }
  void Tick(int timerId) override;

 private:
  friend class ui::Single<AboutForm>;
  AboutForm();

  // The id of a control of the design table.
  int Id(std::string_view name, int index = -1) const { return FindControl(name, index); }
};

// The about box, created hidden (with its load step) on first use; closing destroys it.
AboutForm& AboutFrm();

}  // namespace about
