// The sticker's creation, its refresh and stacking timers and its four action buttons.
#include "sticker/clock_frm.h"

#include "core/language.h"
#include "core/remaining_text.h"
#include "program/forms.h"
#include "program/state.h"

namespace sticker {
namespace {

constexpr int kExitButton = 0;
constexpr int kOptionsButton = 1;
constexpr int kDockButton = 2;
constexpr int kAboutButton = 3;
constexpr int kButtonCount = 4;

}  // namespace

ClockForm::ClockForm() : ui::Window(kClockFrmDesign) {}

ClockForm& ClockFrm() {
  return ui::Single<ClockForm>::Get();
}

void ClockForm::ClockFrm_Initialize() {
  const ui::Area screen = ui::Screen();
  SetLeft(screen.left);
  SetTop(screen.top);
  SetWidth(Label1().Width() + 30);
  SetHeight(Label1().Height() + 30);
  // The dock button holds the very pictures of the arrow holders: its side is read back by
  // comparing pictures.
  ActImg(kDockButton).SetPicture(RArrow0().GetPicture());
  ActImg_(kDockButton).SetPicture(RArrow1().GetPicture());
  DayTimer_Timer();
}

void ClockForm::Click(int id) {
  switch (id) {
    case kActImg0:
    case kActImg1:
    case kActImg2:
    case kActImg3:
      ActImg_Click(ControlIndex(id));
      break;
    default:
      break;
  }
}

void ClockForm::Tick(int timerId) {
  switch (timerId) {
    case kAction:
      Action_Timer();
      break;
    case kDayTimer:
      DayTimer_Timer();
      break;
    case kTimer1:
      Timer1_Timer();
      break;
    default:
      break;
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
    const core::LanguageColumn& tips = core::DockTipColumn(program::Settings.Language);
    if (ActImg(kDockButton).GetPicture() == RArrow0().GetPicture()) {
      SetLeft(ui::Screen().Right() - Width());
      ActImg(kDockButton).SetTooltip(tips.dockLeftTip);
      ActImg(kDockButton).SetPicture(LArrow0().GetPicture());
      ActImg_(kDockButton).SetPicture(LArrow1().GetPicture());
    } else {
      SetLeft(ui::Screen().left);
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

// A new screen keeps the sticker where the dock button says it is: docked right, at the new
// right end; docked left, at the left end; back on the top edge either way. The side and its
// arrow stay.
void ClockForm::ClockFrm_DisplayChanged() {
  const bool dockedRight = ActImg(kDockButton).GetPicture() == LArrow0().GetPicture();
  const ui::Area screen = ui::Screen();
  SetLeft(dockedRight ? screen.Right() - Width() : screen.left);
  SetTop(screen.top);
}

void ClockForm::DayTimer_Timer() {
  core::RemainingText(text_, ui::Now(), program::Settings.TargetDate, program::UnitWordsInForce());
  MorvaneTxt().SetCaption(text_);
}

void ClockForm::Timer1_Timer() {
  program::ApplyStacking(*this);
  Timer1().SetEnabled(false);
}

}  // namespace sticker
