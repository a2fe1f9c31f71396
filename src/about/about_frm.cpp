// The about box's load step, its closing, its links and the highlight of the address under the
// mouse.
#include "about/about_frm.h"

#include <string>

#include "about/author.h"
#include "core/language.h"
#include "program/forms.h"
#include "program/state.h"

namespace about {
namespace {

constexpr ui::Rgb kWhite{0xFFFFFF};
constexpr ui::Rgb kYellow{0xFFFF00};

// Gives a lit label (yellow, bold) its plain look back.
void RemoveHighlight(ui::Label label) {
  if (!label.Bold()) return;
  label.SetForeColor(kWhite);
  label.SetBold(false);
}

// Lights `on` (yellow, bold) and removes the highlight from `off`, unless `on` is lit already.
void Highlight(ui::Label on, ui::Label off) {
  if (on.Bold()) return;
  on.SetForeColor(kYellow);
  on.SetBold(true);
  RemoveHighlight(off);
}

}  // namespace

AboutForm::AboutForm() : ui::Window(kAboutFrmDesign) {}

AboutForm& AboutFrm() {
  return ui::Single<AboutForm>::Get();
}

void AboutForm::Click(int id) {
  switch (id) {
    case kActImg0:
    case kActImg1:
      ActImg_Click(ControlIndex(id));
      break;
    case kEmailTxt:
      EmailTxt_Click();
      break;
    case kUrlTxt:
      UrlTxt_Click();
      break;
    default:
      break;
  }
}

void AboutForm::MouseMove(int id) {
  switch (id) {
    case kEmailTxt:
      EmailTxt_MouseMove();
      break;
    case kUrlTxt:
      UrlTxt_MouseMove();
      break;
    case kFrame1:
      Frame1_MouseMove();
      break;
    default:
      break;
  }
}

void AboutForm::Tick(int timerId) {
  if (timerId == kTimer1) Timer1_Timer();
}

void AboutForm::AboutFrm_Load() {
  // The exit images are the sticker's very pictures; this use creates the sticker if need be.
  sticker::ClockForm& clock = sticker::ClockFrm();
  ActImg(0).SetPicture(clock.ActImg(0).GetPicture());
  ActImg(1).SetPicture(clock.ActImg_(0).GetPicture());
  Image1(1).SetPicture(Image1(0).GetPicture());
  // Before any language is in force the captions are the English ones, as in the design.
  const core::LanguageColumn& texts = program::TextsInForce();
  Label1(0).SetCaption(texts.emailCaption);
  Label1(1).SetCaption(texts.homepageCaption);
}

void AboutForm::ActImg_Click(int index) {
  if (index != 0) return;
  ActImg(1).SetVisible(true);
  Timer1().SetEnabled(true);
}

void AboutForm::AboutFrm_KeyDown(ui::Key key, int /*shift*/) {
  if (key == ui::Key::Escape) ActImg_Click(0);
}

void AboutForm::Timer1_Timer() {
  Close();
}

void AboutForm::AboutFrm_LostFocus() {
  Close();
}

void AboutForm::EmailTxt_Click() {
  ui::OpenTarget("mailto:" + std::string(kAuthorEmail));
}

void AboutForm::UrlTxt_Click() {
  ui::OpenTarget(kAuthorHomepage);
}

void AboutForm::EmailTxt_MouseMove() {
  Highlight(EmailTxt(), UrlTxt());
}

void AboutForm::UrlTxt_MouseMove() {
  Highlight(UrlTxt(), EmailTxt());
}

void AboutForm::Frame1_MouseMove() {
  RemoveHighlight(EmailTxt());
  RemoveHighlight(UrlTxt());
}

}  // namespace about
