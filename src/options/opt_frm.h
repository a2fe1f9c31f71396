// The options dialog, OptFrm: edits the target date, the always-on-top mode and the language.
// A language choice takes effect at once; the rest when the user applies, which also stores the
// settings file and closes the dialog.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "options/opt_frm_design.h"
#include "ui/window.h"

namespace options {

class OptForm : public ui::Window {
 public:
  // Controls.
  ui::OptionButton LangOpt(int index) { return {*this, ArrayMember(kLangOpt, index)}; }
  ui::CheckBox OnTopChk() { return {*this, kOnTopChk}; }
  ui::ComboBox DayTxt() { return {*this, kDayTxt}; }
  ui::ComboBox MonTxt() { return {*this, kMonTxt}; }
  ui::ComboBox YearTxt() { return {*this, kYearTxt}; }
  ui::PushButton Command1() { return {*this, kCommand1}; }

  // Handlers, named as the system names them.
  void OptFrm_Load();
  void Command1_Click();
  void OptFrm_KeyDown(ui::Key key, int shift);
  void LangOpt_Click(int index);

 protected:
  void Load() override { OptFrm_Load(); }
  void Click(int id) override;
  void KeyDown(ui::Key key, int shift) override { OptFrm_KeyDown(key, shift); }

 private:
  friend class ui::Single<OptForm>;
  OptForm();

  // The date the three lists name, when it is a real date; nullopt when it is not or a list has
  // no selection.
  std::optional<std::chrono::year_month_day> ChosenDate();
};

// The options dialog, created hidden (with its load step) on first use; closing destroys it.
OptForm& OptFrm();

}  // namespace options
