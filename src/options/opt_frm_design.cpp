// The options dialog's design: the two language options, the always-on-top check box, the day,
// month and year lists in their frame, and the apply button. The design texts are the dialog's
// own, not the English language column: the language switch replaces them when it reaches it.
#include "options/opt_frm_design.h"

#include <iterator>
#include <string_view>

#include "resources/pictures.h"

namespace options {
namespace {

using ui::ControlDesign;
using ui::Kind;

// The face of a dialog in Windows' default colours; the dialog takes the system's own colours
// (systemColours), so that it reads in every scheme.
constexpr ui::Rgb kDialogFace{0xF0F0F0};
constexpr ui::Font kArial{.face = "Arial", .points = 8.25};

constexpr std::string_view kDays[] = {
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14", "15", "16",
    "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"};
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// From the top of the drawing order to the bottom; the check box covers the frame's top edge.
// The frame itself takes no focus; its place in the tab order is that of the design.
constexpr ControlDesign kControls[] = {
    {.kind = Kind::OptionButton,
     .name = "LangOpt",
     .index = 0,
     .left = 240,
     .top = 120,
     .width = 855,
     .height = 255,
     .caption = "English",
     .back = kDialogFace,
     .font = kArial,
     .value = 1,
     .tabIndex = 0},
    {.kind = Kind::OptionButton,
     .name = "LangOpt",
     .index = 1,
     .left = 1320,
     .top = 120,
     .width = 855,
     .height = 255,
     .caption = "German",
     .back = kDialogFace,
     .font = kArial,
     .value = 0,
     .tabIndex = 1},
    {.kind = Kind::CheckBox,
     .name = "OnTopChk",
     .left = 240,
     .top = 400,
     .width = 2055,
     .height = 255,
     .caption = " Sticker Always On Top ",
     .back = kDialogFace,
     .font = kArial,
     .value = 0,
     .tabIndex = 2},
    {.kind = Kind::Frame,
     .name = "Frame1",
     .left = 0,
     .top = 600,
     .width = 2420,
     .height = 650,
     .back = kDialogFace,
     .font = kArial,
     .tabIndex = 6},
    {.kind = Kind::ComboBox,
     .name = "DayTxt",
     .container = kFrame1,
     .left = 120,
     .top = 220,
     .width = 615,
     .height = 315,
     .font = kArial,
     .items = kDays,
     .tabIndex = 3},
    {.kind = Kind::ComboBox,
     .name = "MonTxt",
     .container = kFrame1,
     .left = 780,
     .top = 220,
     .width = 735,
     .height = 315,
     .font = kArial,
     .items = kMonths,
     .tabIndex = 4},
    {.kind = Kind::ComboBox,
     .name = "YearTxt",
     .container = kFrame1,
     .left = 1560,
     .top = 220,
     .width = 750,
     .height = 315,
     .font = kArial,
     .tabIndex = 7},
    {.kind = Kind::PushButton,
     .name = "Command1",
     .left = 0,
     .top = 1320,
     .width = 2420,
     .height = 320,
     .caption = "&Apply Setting",
     .back = kDialogFace,
     .font = kArial,
     .tabIndex = 5},
};

// The enum of rows names the table's rows; the lists lie in Frame1 and are placed within it.
static_assert(std::size(kControls) == kOptControlCount);
static_assert(ui::IsRow(kControls, kLangOpt0, "LangOpt", 0));
static_assert(ui::IsRow(kControls, kLangOpt1, "LangOpt", 1));
static_assert(ui::IsRow(kControls, kOnTopChk, "OnTopChk"));
static_assert(ui::IsRow(kControls, kFrame1, "Frame1") && kControls[kFrame1].kind == Kind::Frame);
static_assert(ui::IsRow(kControls, kDayTxt, "DayTxt"));
static_assert(ui::IsRow(kControls, kMonTxt, "MonTxt"));
static_assert(ui::IsRow(kControls, kYearTxt, "YearTxt"));
static_assert(ui::IsRow(kControls, kCommand1, "Command1"));

}  // namespace

constinit const ui::WindowDesign kOptFrmDesign = {
    .name = "OptFrm",
    .caption = "Program Option",
    .border = ui::Border::FixedDialog,
    .startPosition = ui::StartPosition::CenterScreen,
    .width = 2400,
    .height = 1620,
    .back = kDialogFace,
    .keyPreview = true,
    .systemColours = true,
    .icon = ui::Picture(&resources::kAlarmClock),
    .controls = kControls,
};

}  // namespace options
