// The sticker's design: a borderless white bar with a black backing label, the remaining-time
// label and four image buttons, each a raised picture over its sunken one. The four arrow
// images lie below the window's bottom edge; they only hold the dock button's pictures.
#include "sticker/clock_frm_design.h"

#include <iterator>

#include "resources/pictures.h"

namespace sticker {
namespace {

using ui::ControlDesign;
using ui::Kind;
using ui::Picture;

// The window's ground and the remaining-time text; kBlack is the ground of both labels, so the
// text stays readable only while the two colours differ.
constexpr ui::Rgb kWhite{0xFFFFFF};
constexpr ui::Rgb kBlack{0x000000};

// From the top of the drawing order to the bottom. The keyboard reaches the buttons as they stand,
// from the left: dock, about, options, exit.
constexpr ControlDesign kControls[] = {
    {.kind = Kind::Timer, .name = "Timer1", .interval = 10, .enabled = true},
    {.kind = Kind::Timer, .name = "Action", .interval = 100, .enabled = false},
    {.kind = Kind::Timer, .name = "DayTimer", .interval = 950, .enabled = true},
    {.kind = Kind::Image,
     .name = "RArrow1",
     .left = 600,
     .top = 1440,
     .width = 240,
     .height = 240,
     .picture = Picture(&resources::kRightArrowSunken)},
    {.kind = Kind::Image,
     .name = "RArrow0",
     .left = 600,
     .top = 1200,
     .width = 240,
     .height = 240,
     .picture = Picture(&resources::kRightArrowRaised)},
    {.kind = Kind::Image,
     .name = "LArrow1",
     .left = 240,
     .top = 1440,
     .width = 240,
     .height = 240,
     .picture = Picture(&resources::kLeftArrowSunken)},
    {.kind = Kind::Image,
     .name = "LArrow0",
     .left = 240,
     .top = 1200,
     .width = 240,
     .height = 240,
     .picture = Picture(&resources::kLeftArrowRaised)},
    {.kind = Kind::Image,
     .name = "ActImg",
     .index = 3,
     .left = 280,
     .top = 40,
     .width = 240,
     .height = 240,
     .tooltip = " About Program ",
     .picture = Picture(&resources::kQuestionRaised),
     .tabIndex = 1},
    // No picture until creation gives it the right arrow.
    {.kind = Kind::Image,
     .name = "ActImg",
     .index = 2,
     .left = 40,
     .top = 40,
     .width = 240,
     .height = 240,
     .tooltip = " Bound Sticker to Right ",
     .tabIndex = 0},
    {.kind = Kind::Image,
     .name = "ActImg",
     .index = 1,
     .left = 3580,
     .top = 45,
     .width = 240,
     .height = 240,
     .tooltip = " Program Option ",
     .picture = Picture(&resources::kToolRaised),
     .tabIndex = 2},
    {.kind = Kind::Image,
     .name = "ActImg",
     .index = 0,
     .left = 3820,
     .top = 45,
     .width = 240,
     .height = 240,
     .tooltip = " Exit Program ",
     .picture = Picture(&resources::kCrossRaised),
     .tabIndex = 3},
    {.kind = Kind::Image,
     .name = "ActImg_",
     .index = 0,
     .left = 3820,
     .top = 40,
     .width = 240,
     .height = 240,
     .picture = Picture(&resources::kCrossSunken)},
    {.kind = Kind::Image,
     .name = "ActImg_",
     .index = 1,
     .left = 3580,
     .top = 40,
     .width = 240,
     .height = 240,
     .picture = Picture(&resources::kToolSunken)},
    {.kind = Kind::Image,
     .name = "ActImg_",
     .index = 2,
     .left = 40,
     .top = 40,
     .width = 240,
     .height = 240},
    {.kind = Kind::Image,
     .name = "ActImg_",
     .index = 3,
     .left = 280,
     .top = 40,
     .width = 240,
     .height = 240,
     .picture = Picture(&resources::kQuestionSunken)},
    {.kind = Kind::Label,
     .name = "MorvaneTxt",
     .left = 510,
     .top = 30,
     .width = 3070,
     .height = 240,
     .fore = kWhite,
     .back = kBlack,
     .font = {.face = "Arial", .points = 9},
     .align = ui::TextAlign::Center},
    {.kind = Kind::Label,
     .name = "Label1",
     .left = 15,
     .top = 15,
     .width = 4050,
     .height = 255,
     .fore = kBlack,
     .back = kBlack},
};

// The enum of rows names the table's rows.
static_assert(std::size(kControls) == kClockControlCount);
// The count check above catches a missing or extra row but not two rows that changed places; these
// checks tie each id to its row by name. Row order is behaviour too: ControlAt searches from row 0
// up and PaintLayer draws from the last row down, so an earlier row lies on top. Move a row here
// and in the enum together.
static_assert(ui::IsRow(kControls, kTimer1, "Timer1"));
static_assert(ui::IsRow(kControls, kAction, "Action"));
static_assert(ui::IsRow(kControls, kDayTimer, "DayTimer"));
// The arrows start at top 1200, below the window's height of 285, so they are never seen or
// clicked there. They have no tooltip in the design, and IsButtonImage takes only images with one,
// so they make no buttons for a screen reader.
static_assert(ui::IsRow(kControls, kRArrow1, "RArrow1"));
static_assert(ui::IsRow(kControls, kRArrow0, "RArrow0"));
static_assert(ui::IsRow(kControls, kLArrow1, "LArrow1"));
static_assert(ui::IsRow(kControls, kLArrow0, "LArrow0"));
// The raised pictures run backwards, index 0 at row 10 and index 3 at row 7, so an id can't be had
// by adding the index to a first row; kActImg does the mapping.
static_assert(ui::IsRow(kControls, kActImg0, "ActImg", 0));
static_assert(ui::IsRow(kControls, kActImg1, "ActImg", 1));
static_assert(ui::IsRow(kControls, kActImg2, "ActImg", 2));
static_assert(ui::IsRow(kControls, kActImg3, "ActImg", 3));
// The sunken pictures must come after the raised ones: a visible raised picture covers its partner
// and takes the click. Once it is hidden, ControlAt skips it and a click there lands on the sunken
// one.
static_assert(ui::IsRow(kControls, kActImg_0, "ActImg_", 0));
static_assert(ui::IsRow(kControls, kActImg_1, "ActImg_", 1));
static_assert(ui::IsRow(kControls, kActImg_2, "ActImg_", 2));
static_assert(ui::IsRow(kControls, kActImg_3, "ActImg_", 3));
// Has to precede Label1, whose box (15 to 4065 across) contains this one (510 to 3580) and would
// otherwise hide the text.
static_assert(ui::IsRow(kControls, kMorvaneTxt, "MorvaneTxt"));
// Last, so that it lies beneath the buttons and the text. It has no caption: with text in it,
// ValueLabel would find two showing labels and return -1, and the remaining time would no longer
// be the window's value.
static_assert(ui::IsRow(kControls, kLabel1, "Label1"));

}  // namespace

// Label1 leaves 15 twips of the white ground on each side, which gives the bar its thin frame: 15
// + 4050 + 15 = 4080 and 15 + 255 + 15 = 285. A change of size here needs the same change there.
// constinit has the design ready before any dynamic initializer runs.
constinit const ui::WindowDesign kClockFrmDesign = {
    .name = "ClockFrm",
    .border = ui::Border::None,
    .startPosition = ui::StartPosition::Manual,
    .width = 4080,
    .height = 285,
    .back = kWhite,
    .icon = Picture(&resources::kAlarmClock),
    .controls = kControls,
};

}  // namespace sticker
