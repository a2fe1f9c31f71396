// The options dialog's design values and the enum of its rows (a control's id is its row).
#pragma once

#include <array>

#include "ui/window.h"

namespace options {

enum OptControl : int {
  kLangOpt0,
  kLangOpt1,
  kOnTopChk,
  kFrame1,
  kDayTxt,
  kMonTxt,
  kYearTxt,
  kCommand1,
  kOptControlCount
};

inline constexpr std::array<int, 2> kLangOpt = {kLangOpt0, kLangOpt1};

extern const ui::WindowDesign kOptFrmDesign;

}  // namespace options
