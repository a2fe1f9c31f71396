// The program's pictures: the window icon and the sticker's button pictures, generated at build
// time from the text pixel maps in this folder. Pure data, no toolkit.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace resources {

// One bitmap: width × height pixels, row by row from the top, each 0xAARRGGBB. Alpha is 0
// (transparent) or 255 (opaque); the pictures have no partial transparency. The executable keeps
// them packed and fills the pixels before main starts, so a static object's initializer must not
// read them.
struct Bitmap {
  int width;
  int height;
  const std::uint32_t* argb;
};

// A picture as the windows share it: one or more sizes of the same artwork, largest first.
// An image control shows sizes[0] at its natural size unless it stretches.
struct PictureData {
  std::string_view name;
  std::span<const Bitmap> sizes;
};

// The alarm clock: the window icon and the about box's picture (32 × 32 and 16 × 16).
extern const PictureData kAlarmClock;

// The sticker's button pictures, 16 × 16 with a 15 × 14 drawn area: raised (normal) and
// sunken (pressed) forms.
extern const PictureData kCrossRaised;
extern const PictureData kCrossSunken;
extern const PictureData kToolRaised;
extern const PictureData kToolSunken;
extern const PictureData kRightArrowRaised;
extern const PictureData kRightArrowSunken;
extern const PictureData kLeftArrowRaised;
extern const PictureData kLeftArrowSunken;
extern const PictureData kQuestionRaised;
extern const PictureData kQuestionSunken;

}  // namespace resources
