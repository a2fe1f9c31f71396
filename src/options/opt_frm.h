// The options dialog, OptFrm: edits the target date, the always-on-top mode and the language.
// A language choice takes effect at once; the rest when the user applies, which also stores the
// settings file and closes the dialog.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "ui/ui.h"

namespace options {

class OptForm : public ui::Window {
 public:
  // Controls.
  ui::OptionButton LangOpt(int index) { return Named<ui::OptionButton>("LangOpt", index); }
  ui::CheckBox OnTopChk() { return Named<ui::CheckBox>("OnTopChk"); }
  ui::ComboBox DayTxt() { return Named<ui::ComboBox>("DayTxt"); }
  ui::ComboBox MonTxt() { return Named<ui::ComboBox>("MonTxt"); }
  ui::ComboBox YearTxt() { return Named<ui::ComboBox>("YearTxt"); }
  ui::PushButton Command1() { return Named<ui::PushButton>("Command1"); }

  // Handlers, named as the system names them.
  void OptFrm_Load();
  void Command1_Click();
  void OptFrm_KeyDown(int keyCode, int shift);
  void LangOpt_Click(int index);

 protected:
  void Load() override { OptFrm_Load(); }
  void Click(int id) override;
  void KeyDown(int keyCode, int shift) override { OptFrm_KeyDown(keyCode, shift); }

 private:
  friend class ui::Single<OptForm>;
  OptForm();

  // The date the three lists name, when it is a real date; nullopt when it is not or a list has
  // no selection.
  std::optional<std::chrono::year_month_day> ChosenDate();
};

// The options dialog, created hidden (with its load step) on first use; closing destroys it.
OptForm& OptFrm();

// The message shown when the settings file cannot be written, in the language with that code
// (English for a code that names none), giving the system's reason.
struct SaveFailureText {
  std::string_view prompt;  // followed by the reason
  std::string_view title;
};
const SaveFailureText& SaveFailureTextOf(int language);

}  // namespace options
