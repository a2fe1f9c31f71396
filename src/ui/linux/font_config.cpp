// Fonts through fontconfig: the family that stands in for a Windows face, and fonts offered even
// where fontconfig's configuration finds none.
#include "ui/linux/font_config.h"

#include <X11/Xlib.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace ui::linux {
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

}  // namespace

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

namespace {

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
std::vector<std::string> FontFolders(Display* display) {
  std::vector<std::string> folders;
  int count = 0;
  if (char** path = XGetFontPath(display, &count)) {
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

bool MakeFontsAvailable(Display* display) {
  if (FontCount() > 0) return true;
  std::string added;
  for (const std::string& folder : FontFolders(display)) {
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

}  // namespace ui::linux
