// The options dialog's load step, its apply action, Enter as apply, and the language options.
#include "options/opt_frm.h"

#include <charconv>
#include <string>

#include "core/date_value.h"
#include "core/language.h"
#include "core/settings.h"
#include "program/forms.h"
#include "program/main_sub.h"
#include "program/state.h"

namespace options {
namespace {

constexpr int kFirstYear = 2000;
constexpr int kYearCount = 51;  // 2000 to 2050
constexpr int kLanguageCount = 2;

// The number a list item shows; nullopt for an empty or non-numeric text.
std::optional<int> NumberOf(const std::string& text) {
  int number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

}  // namespace

OptForm::OptForm() : ui::Window(kOptFrmDesign) {}

OptForm& OptFrm() {
  return ui::Single<OptForm>::Get();
}

void OptForm::Click(int id) {
  switch (id) {
    case kLangOpt0:
    case kLangOpt1:
      LangOpt_Click(ControlIndex(id));
      break;
    case kCommand1:
      Command1_Click();
      break;
    default:
      break;
  }
}

void OptForm::OptFrm_Load() {
  ui::ComboBox years = YearTxt();
  years.Clear();
  for (int i = 0; i < kYearCount; ++i) years.AddItem(std::to_string(kFirstYear + i));

  // Selecting the German option raises its click, so the dialog turns German here, before the
  // month is selected. A stored code that names no language leaves the design's English option.
  const core::SettingsRecord& settings = program::Settings;
  if (settings.Language < kLanguageCount) LangOpt(settings.Language).SetValue(true);

  OnTopChk().SetValue(settings.InsertAfter == core::kHwndTopmost ? 1 : 0);

  // A stored value that names no date leaves the lists without a selection, and a year the list
  // does not offer leaves the year list without one: apply then rejects the date until the user
  // picks.
  if (std::optional<std::chrono::year_month_day> date = core::CalendarDateOf(settings.TargetDate)) {
    DayTxt().SetListIndex(static_cast<int>(static_cast<unsigned>(date->day())) - 1);
    MonTxt().SetListIndex(static_cast<int>(static_cast<unsigned>(date->month())) - 1);
    YearTxt().SetText(std::to_string(static_cast<int>(date->year())));
  }
}

std::optional<std::chrono::year_month_day> OptForm::ChosenDate() {
  std::optional<int> day = NumberOf(DayTxt().Text());
  int monthIndex = MonTxt().ListIndex();
  std::optional<int> year = NumberOf(YearTxt().Text());
  if (!day || monthIndex < 0 || !year) return std::nullopt;
  int month = monthIndex + 1;
  if (!core::IsValidDate(*day, month, *year)) return std::nullopt;
  return std::chrono::year{*year} / std::chrono::month{static_cast<unsigned>(month)} /
         std::chrono::day{static_cast<unsigned>(*day)};
}

void OptForm::Command1_Click() {
  std::optional<std::chrono::year_month_day> date = ChosenDate();
  if (!date) {
    ui::MsgBox(core::kInvalidDatePrompt, core::kInvalidDateTitle);
    DayTxt().SetFocus();
    return;
  }

  core::SettingsRecord& settings = program::Settings;
  settings.InsertAfter = OnTopChk().Value() == 1 ? core::kHwndTopmost : core::kHwndNotopmost;
  for (int i = 0; i < kLanguageCount; ++i) {
    if (LangOpt(i).Value()) settings.Language = static_cast<std::uint8_t>(i);
  }
  program::ApplyStacking(sticker::ClockFrm());
  settings.TargetDate = core::ToDateValue(*date);

  // The settings and the stacking have changed already; the dialog stays open so that the user
  // can apply again or close it.
  if (std::optional<core::FileError> error = core::SaveSettings(".", settings)) {
    const core::LanguageColumn& texts = program::TextsInForce();
    ui::MsgBox(core::SaveFailureText(texts, *error), texts.saveFailureTitle);
    return;
  }
  Close();
}

void OptForm::OptFrm_KeyDown(ui::Key key, int /*shift*/) {
  if (key == ui::Key::Return) Command1_Click();
}

void OptForm::LangOpt_Click(int index) {
  program::SetLanguage(static_cast<std::int16_t>(index));
}

}  // namespace options
