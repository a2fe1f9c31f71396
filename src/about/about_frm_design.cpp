// The about box's design: a black borderless box whose frame holds the exit image pair, the
// title, the two alarm clocks, the two link captions and addresses, and the credit line. The
// link captions start English; the load step gives them the language in force.
#include "about/about_frm_design.h"

#include <iterator>
#include "about/author.h"

#include "resources/pictures.h"

namespace about {
namespace {

using ui::ControlDesign;
using ui::Kind;

constexpr ui::Rgb kBlack{0x000000};
constexpr ui::Rgb kWhite{0xFFFFFF};
constexpr ui::Rgb kSilver{0xC0C0C0};
constexpr ui::Font kArial{.face = "Arial", .points = 8.25};

// From the top of the drawing order to the bottom; the pressed exit image lies over the normal
// one, and the frame's own controls lie on it.
constexpr ControlDesign kControls[] = {
    {.kind = Kind::Frame,
     .name = "Frame1",
     .left = 0,
     .top = -90,
     .width = 3975,
     .height = 2175,
     .back = kBlack},
    {.kind = Kind::Timer, .name = "Timer1", .interval = 200, .enabled = false},
    {.kind = Kind::Image,
     .name = "ActImg",
     .index = 1,
     .container = kFrame1,
     .left = 3770,
     .top = 140,
     .width = 200,
     .height = 200,
     .tooltip = " Exit Program ",
     .back = kBlack,
     .visible = false,
     .stretch = true},
    {.kind = Kind::Image,
     .name = "ActImg",
     .index = 0,
     .container = kFrame1,
     .left = 3770,
     .top = 140,
     .width = 200,
     .height = 200,
     .tooltip = " Exit Program ",
     .back = kBlack,
     .stretch = true},
    {.kind = Kind::Label,
     .name = "Label2",
     .container = kFrame1,
     .left = 210,
     .top = 240,
     .width = 3510,
     .height = 330,
     .caption = "Morvane Sticker v2.01",
     .fore = {0x8080FF},
     .back = kBlack,
     .transparent = true,
     .font = {.face = "Arial", .points = 14.25, .bold = true},
     .align = ui::TextAlign::Center,
     .autoSize = true},
    {.kind = Kind::Image,
     .name = "Image1",
     .index = 0,
     .container = kFrame1,
     .left = 360,
     .top = 840,
     .width = 480,
     .height = 480,
     .back = kBlack,
     .picture = ui::Picture(&resources::kAlarmClock)},
    // Takes the picture of Image1(0) when the box loads.
    {.kind = Kind::Image,
     .name = "Image1",
     .index = 1,
     .container = kFrame1,
     .left = 3000,
     .top = 840,
     .width = 480,
     .height = 480,
     .back = kBlack},
    {.kind = Kind::Label,
     .name = "Label1",
     .index = 0,
     .container = kFrame1,
     .left = 900,
     .top = 855,
     .width = 2205,
     .height = 210,
     .caption = "[ Author Email ]",
     .fore = kSilver,
     .back = kBlack,
     .transparent = true,
     .font = kArial,
     .align = ui::TextAlign::Center,
     .autoSize = true},
    {.kind = Kind::Label,
     .name = "EmailTxt",
     .container = kFrame1,
     .left = 1080,
     .top = 1050,
     .width = 1845,
     .height = 225,
     .caption = kAuthorEmail,
     .fore = kWhite,
     .back = kBlack,
     .transparent = true,
     .font = kArial,
     .align = ui::TextAlign::Center},
    {.kind = Kind::Label,
     .name = "Label1",
     .index = 1,
     .container = kFrame1,
     .left = 600,
     .top = 1365,
     .width = 2775,
     .height = 210,
     .caption = "[ Author Homepage ]",
     .fore = kSilver,
     .back = kBlack,
     .transparent = true,
     .font = kArial,
     .align = ui::TextAlign::Center,
     .autoSize = true},
    {.kind = Kind::Label,
     .name = "UrlTxt",
     .container = kFrame1,
     .left = 105,
     .top = 1560,
     .width = 3810,
     .height = 285,
     .caption = kAuthorHomepage,
     .fore = kWhite,
     .back = kBlack,
     .transparent = true,
     .font = kArial,
     .align = ui::TextAlign::Center},
    {.kind = Kind::Label,
     .name = "Label3",
     .container = kFrame1,
     .left = 1100,
     .top = 1920,
     .width = 1620,
     .height = 150,
     .caption = kCredit,
     .fore = {0x00FF00},
     .back = kBlack,
     .transparent = true,
     .font = {.face = "MS Serif", .points = 6},
     .autoSize = true},
};

// The enum of rows names the table's rows; everything lies in Frame1 and is placed within it.
static_assert(std::size(kControls) == kAboutControlCount);
static_assert(ui::IsRow(kControls, kFrame1, "Frame1") && kControls[kFrame1].kind == Kind::Frame);
static_assert(ui::IsRow(kControls, kTimer1, "Timer1"));
static_assert(ui::IsRow(kControls, kActImg0, "ActImg", 0));
static_assert(ui::IsRow(kControls, kActImg1, "ActImg", 1));
static_assert(ui::IsRow(kControls, kLabel2, "Label2"));
static_assert(ui::IsRow(kControls, kImage1_0, "Image1", 0));
static_assert(ui::IsRow(kControls, kImage1_1, "Image1", 1));
static_assert(ui::IsRow(kControls, kLabel1_0, "Label1", 0));
static_assert(ui::IsRow(kControls, kEmailTxt, "EmailTxt"));
static_assert(ui::IsRow(kControls, kLabel1_1, "Label1", 1));
static_assert(ui::IsRow(kControls, kUrlTxt, "UrlTxt"));
static_assert(ui::IsRow(kControls, kLabel3, "Label3"));

}  // namespace

constinit const ui::WindowDesign kAboutFrmDesign = {
    .name = "AboutFrm",
    .border = ui::Border::None,
    .startPosition = ui::StartPosition::CenterScreen,
    .width = 3975,
    .height = 2085,
    .back = kBlack,
    .keyPreview = true,
    .controls = kControls,
};

}  // namespace about
