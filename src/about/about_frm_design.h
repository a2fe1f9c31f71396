// The about box's design values and the enum of its rows (a control's id is its row).
#pragma once

#include <array>

#include "ui/window.h"

namespace about {

enum AboutControl : int {
  kFrame1,
  kTimer1,
  kActImg1,
  kActImg0,
  kLabel2,
  kImage1_0,
  kImage1_1,
  kLabel1_0,
  kEmailTxt,
  kLabel1_1,
  kUrlTxt,
  kLabel3,
  kAboutControlCount
};

inline constexpr std::array<int, 2> kActImg = {kActImg0, kActImg1};
inline constexpr std::array<int, 2> kImage1 = {kImage1_0, kImage1_1};
inline constexpr std::array<int, 2> kLabel1 = {kLabel1_0, kLabel1_1};

extern const ui::WindowDesign kAboutFrmDesign;

}  // namespace about
