// The sticker's design values: the window and its controls as they are when it is created, and
// the enum of its rows (a control's id is its row).
#pragma once

#include <array>

#include "ui/window.h"

namespace sticker {

enum ClockControl : int {
  kTimer1,
  kAction,
  kDayTimer,
  kRArrow1,
  kRArrow0,
  kLArrow1,
  kLArrow0,
  kActImg3,
  kActImg2,
  kActImg1,
  kActImg0,
  kActImg_0,
  kActImg_1,
  kActImg_2,
  kActImg_3,
  kMorvaneTxt,
  kLabel1,
  kClockControlCount
};

// The rows of the control arrays, by member index.
inline constexpr std::array<int, 4> kActImg = {kActImg0, kActImg1, kActImg2, kActImg3};
inline constexpr std::array<int, 4> kActImg_ = {kActImg_0, kActImg_1, kActImg_2, kActImg_3};

extern const ui::WindowDesign kClockFrmDesign;

}  // namespace sticker
