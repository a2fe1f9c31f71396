// Main's two halves and the language switch. They reach all three windows, so they live with the
// windows in the program, not in the toolkit-free core.
#include "program/main_sub.h"

#include <string>
#include <string_view>

#include "core/instance.h"
#include "core/language.h"
#include "core/startup.h"
#include "program/forms.h"
#include "program/state.h"
#include "ui/window.h"

namespace program {

void Main() {
  // A run in this folder already shares its settings file: it comes to the front instead, and
  // this start ends before it reads or writes anything.
  // A folder the system cannot name has no key: the start runs.
  if (const std::string folder = core::WorkingFolderIdentity();
      !folder.empty() && ui::HandOver(core::InstanceKey(folder))) {
    ui::End();
  }
  // One reading of the clock: the first-start target is the date it was taken on.
  core::StartupResult startup = core::CheckSettings(".", ui::Now());
  Settings = startup.settings;

  // Through the windows it reaches, the switch creates the options dialog, the about box and
  // the sticker, in that order, all hidden.
  SetLanguage(static_cast<std::int16_t>(Settings.Language));
  sticker::ClockFrm().Show();
  // A settings file that could not be measured, deleted or read makes a first start; the user
  // is told why the options dialog asks again, and whether the file is still there.
  if (startup.problem) {
    const core::LanguageColumn& texts = TextsInForce();
    ui::MsgBox(core::StartupProblemText(texts, *startup.problem, startup.fileKept),
               texts.startupProblemTitle);
  }
  if (startup.firstStart) options::OptFrm().ShowModal();
}

void SetLanguage(std::int16_t code) {
  // The first use of the dialog loads it; with German stored, that load runs a whole switch of
  // its own before this one goes on. The index is read after the load has selected the month.
  int month = options::OptFrm().MonTxt().ListIndex();

  if (const core::LanguageColumn* column = core::LanguageColumnOf(code)) {
    DayUnit = column->dayUnit;
    HourUnit = column->hourUnit;
    MinuteUnit = column->minuteUnit;
    SecondUnit = column->secondUnit;
    LanguageInForce = code;

    about::AboutForm& box = about::AboutFrm();
    box.Label1(0).SetCaption(column->emailCaption);
    box.Label1(1).SetCaption(column->homepageCaption);

    options::OptForm& dialog = options::OptFrm();
    dialog.SetCaption(column->optCaption);
    dialog.OnTopChk().SetLeft(column->onTopLeft);
    dialog.OnTopChk().SetCaption(column->onTopCaption);
    dialog.Command1().SetCaption(column->applyCaption);
    ui::ComboBox months = dialog.MonTxt();
    months.Clear();
    for (std::string_view name : column->months) months.AddItem(name);

    sticker::ClockForm& clock = sticker::ClockFrm();
    clock.ActImg(0).SetTooltip(column->exitTip);
    clock.ActImg(1).SetTooltip(column->optionsTip);
    // The dock button's text names the edge a press moves the sticker to.
    bool atLeftEdge = clock.ActImg(2).GetPicture() == clock.RArrow0().GetPicture();
    clock.ActImg(2).SetTooltip(atLeftEdge ? column->dockRightTip : column->dockLeftTip);
    clock.ActImg(3).SetTooltip(column->aboutTip);
  }

  options::OptFrm().MonTxt().SetListIndex(month);

  // The lists have no caption of their own: a screen reader reads them by these names, in the
  // language in force (English while none is).
  const core::LanguageColumn& texts = TextsInForce();
  options::OptForm& dialog = options::OptFrm();
  dialog.DayTxt().SetAccessibleName(texts.dayListName);
  dialog.MonTxt().SetAccessibleName(texts.monthListName);
  dialog.YearTxt().SetAccessibleName(texts.yearListName);
}

}  // namespace program
