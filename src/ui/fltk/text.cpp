// Fonts registered with FLTK's Xft layer by the family fontconfig finds for each design face, and
// plain text measuring and drawing.
#include "ui/fltk/text.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <utility>

#include "ui/backend.h"
#include "ui/fltk/dpi.h"
// Xlib last: its macros (None, Window) would break the headers above.
#include <FL/x.H>

namespace ui::fltk {
namespace {

// The families asked for each of the design's Windows faces, in order: the face itself, then the
// faces made with its metrics (the design's texts fit their controls in those), then the kind of
// face. Asked for explicitly, they are found whatever the system's alias files say, and a
// private configuration without them finds them too. Every other name goes as it is.
struct FaceFamilies {
  std::string_view windows;
  std::array<const char*, 4> families;
};
constexpr FaceFamilies kFaces[] = {
    {"Arial", {"Arial", "Liberation Sans", "Arimo", "sans-serif"}},
    {"MS Serif", {"MS Serif", "serif", nullptr, nullptr}},
    {"MS Sans Serif", {"MS Sans Serif", "sans-serif", nullptr, nullptr}},
    {"System", {"sans-serif", nullptr, nullptr, nullptr}},
};

// The family fontconfig gives for `face`: the first of its families that is installed, else the
// nearest face it offers.
std::string FamilyOf(std::string_view face) {
  const std::string name = face.empty() ? std::string("sans-serif") : std::string(face);
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return name;
  bool listed = false;
  for (const FaceFamilies& entry : kFaces) {
    if (entry.windows != face) continue;
    listed = true;
    for (const char* family : entry.families) {
      if (family != nullptr) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
      }
    }
  }
  if (!listed)
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::string family = name;
  FcChar8* found = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch) {
    family = reinterpret_cast<const char*>(found);
  }
  if (match != nullptr) FcPatternDestroy(match);
  return family;
}

// The fonts that fontconfig offers the program.
int FontCount() {
  FcConfig* config = FcConfigGetCurrent();
  int count = 0;
  for (FcSetName set : {FcSetSystem, FcSetApplication}) {
    if (const FcFontSet* fonts = FcConfigGetFonts(config, set)) count += fonts->nfont;
  }
  return count;
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return !path.empty() && path.front() == '/' && stat(path.c_str(), &status) == 0 &&
         S_ISDIR(status.st_mode);
}

// The folders that fonts are found in without fontconfig's configuration: the X server's font
// path (its entries may end in ":unscaled" and the like) and the system's font folders.
std::vector<std::string> FontFolders() {
  std::vector<std::string> folders;
  int count = 0;
  if (char** path = XGetFontPath(fl_display, &count)) {
    for (int i = 0; i < count; ++i) {
      std::string folder = path[i];
      if (const std::size_t colon = folder.find(':'); colon != std::string::npos) {
        folder.resize(colon);
      }
      if (IsFolder(folder)) folders.push_back(folder);
    }
    XFreeFontPath(path);
  }
  for (const char* folder : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
    if (IsFolder(folder)) folders.emplace_back(folder);
  }
  return folders;
}

}  // namespace

bool MakeFontsAvailable() {
  if (FontCount() > 0) return true;
  std::string added;
  for (const std::string& folder : FontFolders()) {
    const auto* name = reinterpret_cast<const FcChar8*>(folder.c_str());
    if (FcConfigAppFontAddDir(FcConfigGetCurrent(), name) == FcTrue) {
      added += added.empty() ? "" : ", ";
      added += folder;
    }
  }
  if (FontCount() == 0) {
    std::fprintf(stderr,
                 "morvane-sticker: no font can be found: fontconfig offers none, and the "
                 "system's font folders hold none either\n");
    return false;
  }
  std::fprintf(stderr, "morvane-sticker: fontconfig offers no font; using the fonts found in %s\n",
               added.c_str());
  return true;
}

Fl_Font FontOf(std::string_view face, bool bold) {
  // FLTK's Xft layer reads the first character of a name as its style: ' ' regular, 'B' bold.
  static std::map<std::pair<std::string, bool>, Fl_Font> fonts;
  static Fl_Font next = FL_FREE_FONT;
  auto key = std::make_pair(std::string(face), bold);
  auto found = fonts.find(key);
  if (found != fonts.end()) return found->second;
  // FLTK keeps the name's pointer: the names live as long as the program.
  static std::deque<std::string> names;
  std::string name(1, bold ? 'B' : ' ');
  name += FamilyOf(face);
  names.push_back(std::move(name));
  Fl::set_font(next, names.back().c_str());
  fonts.emplace(std::move(key), next);
  return next++;
}

void UseFont(const ui::Font& font, bool bold, int dpi) {
  fl_font(FontOf(font.face, bold), FontPixels(font.points, dpi));
}

int UseFittingFont(const ui::Font& font, bool bold, int dpi, std::string_view text, int room,
                   int beside) {
  const Fl_Font face = FontOf(font.face, bold);
  const int size = FittingSize(FontPixels(font.points, dpi), room, [&](int pixels) {
    fl_font(face, pixels);
    return TextWidth(text) + beside * pixels;
  });
  fl_font(face, size);
  return size;
}

int TextWidth(std::string_view text) {
  if (text.empty()) return 0;
  return static_cast<int>(fl_width(text.data(), static_cast<int>(text.size())) + 0.5);
}

int LineHeight() {
  return fl_height();
}

std::vector<std::string_view> WrapLines(std::string_view text, int width) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t newline = text.find('\n');
    std::string_view paragraph = text.substr(0, newline);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    // Greedy: the longest run of words that fits, at least one word.
    while (true) {
      std::size_t end = paragraph.size();
      if (TextWidth(paragraph) > width) {
        std::size_t fit = 0;
        for (std::size_t blank = paragraph.find(' '); blank != std::string_view::npos;
             blank = paragraph.find(' ', blank + 1)) {
          if (blank == 0) continue;
          if (TextWidth(paragraph.substr(0, blank)) > width) break;
          fit = blank;
        }
        if (fit == 0) fit = paragraph.find(' ', 1);
        if (fit != std::string_view::npos) end = fit;
      }
      lines.push_back(paragraph.substr(0, end));
      if (end >= paragraph.size()) break;
      paragraph = paragraph.substr(end);
      while (!paragraph.empty() && paragraph.front() == ' ') paragraph.remove_prefix(1);
      if (paragraph.empty()) break;
    }
    if (newline == std::string_view::npos) break;
    text = text.substr(newline + 1);
  }
  return lines;
}

void DrawLine(std::string_view text, int x, int y) {
  if (text.empty()) return;
  fl_draw(text.data(), static_cast<int>(text.size()), x, y + fl_height() - fl_descent());
}

std::string LabelText(std::string_view text, bool accessKeys) {
  std::string label;
  label.reserve(text.size());
  for (char c : text) {
    label += c;
    if (c == '@' || (c == '&' && !accessKeys)) label += c;
  }
  return label;
}

Fl_Color ColourOf(Rgb colour) {
  return fl_rgb_color(static_cast<uchar>((colour.value >> 16) & 0xFF),
                      static_cast<uchar>((colour.value >> 8) & 0xFF),
                      static_cast<uchar>(colour.value & 0xFF));
}

}  // namespace ui::fltk
