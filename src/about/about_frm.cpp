// The about box's load step, its closing, its links and the highlight of the address under the
// mouse.
#include "about/about_frm.h"

#include <string>

#include "about/about_frm_design.h"
#include "about/author.h"
#include "core/language.h"
#include "sticker/clock_frm.h"

namespace about {
namespace {

constexpr ui::Rgb kWhite{0xFFFFFF};
constexpr ui::Rgb kYellow{0xFFFF00};

// Lights `on` (yellow, bold) and puts `off` out, unless `on` is lit already.
void Highlight(ui::Label on, ui::Label off) {
  if (on.Bold()) return;
  on.SetForeColor(kYellow);
  on.SetBold(true);
  off.SetForeColor(kWhite);
  off.SetBold(false);
}

void PutOut(ui::Label label) {
  if (!label.Bold()) return;
  label.SetForeColor(kWhite);
  label.SetBold(false);
}

}  // namespace

AboutForm::AboutForm() : ui::Window(kAboutFrmDesign) {}

AboutForm& AboutFrm() {
  return ui::Single<AboutForm>::Get();
}

void AboutForm::Click(int id) {
  std::string_view name = Control(id).design->name;
  if (name == "ActImg") {
    ActImg_Click(ControlIndex(id));
  } else if (name == "EmailTxt") {
    EmailTxt_Click();
  } else if (name == "UrlTxt") {
    UrlTxt_Click();
  }
}

void AboutForm::MouseMove(int id) {
  if (id < 0) return;
  std::string_view name = Control(id).design->name;
  if (name == "EmailTxt") {
    EmailTxt_MouseMove();
  } else if (name == "UrlTxt") {
    UrlTxt_MouseMove();
  } else if (name == "Frame1") {
    Frame1_MouseMove();
  }
}

void AboutForm::Tick(int timerId) {
  if (Control(timerId).design->name == "Timer1") Timer1_Timer();
}

void AboutForm::AboutFrm_Load() {
  // The exit images are the sticker's very pictures; this use creates the sticker if need be.
  sticker::ClockForm& clock = sticker::ClockFrm();
  ActImg(0).SetPicture(clock.ActImg(0).GetPicture());
  ActImg(1).SetPicture(clock.ActImg_(0).GetPicture());
  Image1(1).SetPicture(Image1(0).GetPicture());
  // Before any language is in force the design's English captions stay.
  if (core::LanguageInForce) {
    if (const core::LanguageColumn* column = core::LanguageColumnOf(*core::LanguageInForce)) {
      Label1(0).SetCaption(column->emailCaption);
      Label1(1).SetCaption(column->homepageCaption);
    }
  }
}

void AboutForm::ActImg_Click(int index) {
  if (index != 0) return;
  ActImg(1).SetVisible(true);
  Timer1().SetEnabled(true);
}

void AboutForm::AboutFrm_KeyDown(int keyCode, int /*shift*/) {
  if (keyCode == ui::kKeyEscape) ActImg_Click(0);
}

void AboutForm::Timer1_Timer() {
  Close();
}

void AboutForm::AboutFrm_LostFocus() {
  Close();
}

void AboutForm::EmailTxt_Click() {
  ui::Shell("Start mailto:" + std::string(kAuthorEmail));
}

void AboutForm::UrlTxt_Click() {
  ui::Shell("Start " + std::string(kAuthorHomepage));
}

void AboutForm::EmailTxt_MouseMove() {
  Highlight(EmailTxt(), UrlTxt());
}

void AboutForm::UrlTxt_MouseMove() {
  Highlight(UrlTxt(), EmailTxt());
}

void AboutForm::Frame1_MouseMove() {
  PutOut(EmailTxt());
  PutOut(UrlTxt());
}

}  // namespace about
