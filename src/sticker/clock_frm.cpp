// The sticker's creation, its refresh and stacking timers and its four action buttons.
#include "sticker/clock_frm.h"

#include "about/about_frm.h"
#include "core/language.h"
#include "core/remaining_text.h"
#include "core/settings.h"
#include "options/opt_frm.h"
#include "sticker/clock_frm_design.h"

namespace sticker {
namespace {

constexpr int kExitButton = 0;
constexpr int kOptionsButton = 1;
constexpr int kDockButton = 2;
constexpr int kAboutButton = 3;
constexpr int kButtonCount = 4;

// The words the remaining-time text is built from. Before any language is in force (a stored
// language code that names none) the sticker speaks English, like its design, rather than
// showing bare numbers.
core::UnitWords CurrentUnitWords() {
  if (!core::LanguageInForce) {
    const core::LanguageColumn& english = *core::LanguageColumnOf(0);
    return {english.dayUnit, english.hourUnit, english.minuteUnit, english.secondUnit};
  }
  return {core::DayUnit, core::HourUnit, core::MinuteUnit, core::SecondUnit};
}

}  // namespace

ClockForm::ClockForm() : ui::Window(kClockFrmDesign) {}

ClockForm& ClockFrm() {
  return ui::Single<ClockForm>::Get();
}

void ClockForm::ClockFrm_Initialize() {
  SetLeft(0);
  SetTop(0);
  SetWidth(Label1().Width() + 30);
  SetHeight(Label1().Height() + 30);
  // The dock button holds the very pictures of the arrow holders: its side is read back by
  // comparing pictures.
  ActImg(kDockButton).SetPicture(RArrow0().GetPicture());
  ActImg_(kDockButton).SetPicture(RArrow1().GetPicture());
  DayTimer_Timer();
}

void ClockForm::Click(int id) {
  if (Control(id).design->name == "ActImg") ActImg_Click(ControlIndex(id));
}

void ClockForm::Tick(int timerId) {
  std::string_view name = Control(timerId).design->name;
  if (name == "Action") {
    Action_Timer();
  } else if (name == "DayTimer") {
    DayTimer_Timer();
  } else if (name == "Timer1") {
    Timer1_Timer();
  }
}

void ClockForm::ActImg_Click(int index) {
  if (index < 0 || index >= kButtonCount) return;
  // The press shows at once; Action carries it out a moment later.
  ActImg(index).SetVisible(false);
  Action().SetEnabled(true);
}

void ClockForm::Action_Timer() {
  if (!ActImg(kExitButton).Visible()) {
    ActImg(kExitButton).SetVisible(true);
    ui::End();
  }
  if (!ActImg(kOptionsButton).Visible()) {
    // Waits here while the dialog is open; the button stays sunken meanwhile.
    options::OptFrm().ShowModal();
    ActImg(kOptionsButton).SetVisible(true);
  }
  if (!ActImg(kDockButton).Visible()) {
    ActImg(kDockButton).SetVisible(true);
    // The tooltip follows the stored language, not the one in force.
    const core::LanguageColumn& tips = core::DockTipColumn(core::Settings.Language);
    if (ActImg(kDockButton).GetPicture() == RArrow0().GetPicture()) {
      SetLeft(ui::ScreenWidth() - Width());
      ActImg(kDockButton).SetTooltip(tips.dockLeftTip);
      ActImg(kDockButton).SetPicture(LArrow0().GetPicture());
      ActImg_(kDockButton).SetPicture(LArrow1().GetPicture());
    } else {
      SetLeft(0);
      ActImg(kDockButton).SetTooltip(tips.dockRightTip);
      ActImg(kDockButton).SetPicture(RArrow0().GetPicture());
      ActImg_(kDockButton).SetPicture(RArrow1().GetPicture());
    }
  }
  if (!ActImg(kAboutButton).Visible()) {
    about::AboutFrm().Show();
    ActImg(kAboutButton).SetVisible(true);
  }
  Action().SetEnabled(false);
}

void ClockForm::DayTimer_Timer() {
  MorvaneTxt().SetCaption(
      core::RemainingText(ui::Now(), core::Settings.TargetDate, CurrentUnitWords()));
}

void ClockForm::Timer1_Timer() {
  ui::SetWindowPos(Handle(), core::Settings.InsertAfter, 0, 0, 0, 0,
                   ui::kSwpNoSize | ui::kSwpNoMove);
  Timer1().SetEnabled(false);
}

}  // namespace sticker
