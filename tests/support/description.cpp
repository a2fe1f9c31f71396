// Writes the description that the real-window tests read their expected texts and places from:
// the two language columns and the three windows' designs (the window's caption, client size and
// border; each control's name, member index, kind, place and size in twips, caption and tip), as
// one JSON object. The tests turn twips into pixels themselves (15 twips a pixel at 96 DPI).
//
// Usage: realwindow_description OUTPUT.json
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "about/about_frm_design.h"
#include "core/language.h"
#include "options/opt_frm_design.h"
#include "sticker/clock_frm_design.h"
#include "ui/window.h"

namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Plain char may be signed: without the cast a UTF-8 byte such as 0xC3 would be negative, pass
    // the test for bytes below 0x20 and be broken up into an escape.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;  // UTF-8 as it stands
    }
  }
  return out + "\"";
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// Kind added without a name here. A value outside the cases yields "other".
std::string_view KindName(ui::Kind kind) {
  switch (kind) {
    case ui::Kind::Image:
      return "image";
    case ui::Kind::Label:
      return "label";
    case ui::Kind::ComboBox:
      return "combo-box";
    case ui::Kind::CheckBox:
      return "check-box";
    case ui::Kind::OptionButton:
      return "option-button";
    case ui::Kind::PushButton:
      return "push-button";
    case ui::Kind::Frame:
      return "frame";
    case ui::Kind::Timer:
      return "timer";
  }
  return "other";
}

// Writes one member of the "windows" object, keyed by the design's name. It ends without a comma
// or line break, because only main knows whether another window follows. A border that is not
// FixedDialog is written as "none".
void WriteWindow(std::ostream& out, const ui::WindowDesign& design) {
  out << "    " << Quoted(design.name) << ": {\n"
      << "      \"caption\": " << Quoted(design.caption) << ",\n"
      << "      \"border\": "
      << (design.border == ui::Border::FixedDialog ? "\"fixed-dialog\"" : "\"none\"") << ",\n"
      << "      \"width\": " << design.width << ",\n"
      << "      \"height\": " << design.height << ",\n"
      << "      \"controls\": [\n";
  // The separator goes before each control but the first, since JSON allows no comma after the
  // last element; a design without controls still gives a valid empty array.
  bool first = true;
  for (const ui::ControlDesign& control : design.controls) {
    out << (first ? "" : ",\n") << "        {\"name\": " << Quoted(control.name)
        << ", \"index\": " << control.index << ", \"container\": " << control.container
        << ", \"kind\": " << Quoted(KindName(control.kind)) << ", \"left\": " << control.left
        << ", \"top\": " << control.top << ", \"width\": " << control.width
        << ", \"height\": " << control.height << ", \"caption\": " << Quoted(control.caption)
        << ", \"tooltip\": " << Quoted(control.tooltip) << "}";
    first = false;
  }
  out << "\n      ]\n    }";
}

// Writes one language as an object. The members written through field end in a comma, which is
// right only because the months array comes after them and closes the object.
void WriteColumn(std::ostream& out, const core::LanguageColumn& column) {
  const auto field = [&out](std::string_view name, std::string_view text, bool last = false) {
    out << "      " << Quoted(name) << ": " << Quoted(text) << (last ? "\n" : ",\n");
  };
  out << "    {\n";
  field("optCaption", column.optCaption);
  field("onTopCaption", column.onTopCaption);
  // This one is a number, so it bypasses field, which would put it in quotes.
  out << "      \"onTopLeft\": " << column.onTopLeft << ",\n";
  field("applyCaption", column.applyCaption);
  field("emailCaption", column.emailCaption);
  field("homepageCaption", column.homepageCaption);
  field("exitTip", column.exitTip);
  field("optionsTip", column.optionsTip);
  field("dockRightTip", column.dockRightTip);
  field("dockLeftTip", column.dockLeftTip);
  field("aboutTip", column.aboutTip);
  field("dayListName", column.dayListName);
  field("monthListName", column.monthListName);
  field("yearListName", column.yearListName);
  field("saveFailureTitle", column.saveFailureTitle);
  field("startupProblemTitle", column.startupProblemTitle);
  field("dayUnit", column.dayUnit);
  field("hourUnit", column.hourUnit);
  field("minuteUnit", column.minuteUnit);
  field("secondUnit", column.secondUnit);
  out << "      \"months\": [";
  for (std::size_t i = 0; i < column.months.size(); ++i) {
    out << (i == 0 ? "" : ", ") << Quoted(column.months[i]);
  }
  out << "]\n    }";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " OUTPUT.json\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << "{\n  \"programName\": " << Quoted(core::kProgramName) << ",\n"
      << "  \"invalidDateTitle\": " << Quoted(core::kInvalidDateTitle) << ",\n"
      << "  \"invalidDatePrompt\": " << Quoted(core::kInvalidDatePrompt) << ",\n"
      << "  \"languages\": [\n";
  // Codes run from 0 until LanguageColumnOf returns null, so a column's position in the array
  // equals its language code; a gap in the codes would end the list early.
  for (int code = 0; const core::LanguageColumn* column = core::LanguageColumnOf(code); ++code) {
    if (code > 0) out << ",\n";
    WriteColumn(out, *column);
  }
  out << "\n  ],\n  \"windows\": {\n";
  WriteWindow(out, sticker::kClockFrmDesign);
  out << ",\n";
  WriteWindow(out, options::kOptFrmDesign);
  out << ",\n";
  WriteWindow(out, about::kAboutFrmDesign);
  out << "\n  }\n}\n";
  // Closing flushes what is still buffered, so the check comes after it. The stream's failure
  // state persists, so this one test also catches a file that did not open or an earlier write
  // that failed.
  out.close();
  if (!out) {
    std::cerr << "could not write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
