// pixmap_tool: turns the program's text pixel maps (src/resources/*.txt) into the C++ tables the
// windows draw from, into the Windows icon file, and into an enlarged contact sheet for the
// artist's eyes. It runs on the build machine, so it is plain standard C++ with no toolkit.
//
//   pixmap_tool cpp   <out.cpp> <map.txt>...   the objects declared in resources/pictures.h
//   pixmap_tool ico   <out.ico> <map.txt>... [<frame.png>...]
//                                              every size of the icon maps, 16 colours with AND
//                                              mask, and each PNG as a PNG-compressed frame
//   pixmap_tool sheet <out.ppm> <map.txt>...   all pictures enlarged, and at their natural size
//   pixmap_tool png   <out.png> <n> <map.txt>  one icon map at n x n pixels, for desktop icons
//
// A map is line based. Lines starting with '#' and blank lines are ignored outside the rows.
//
//   name alarm_clock               snake_case; the C++ object is kAlarmClock
//   kind icon                      'icon': the sizes as drawn, largest first
//                                  'button': one 16 × 16 raised button; the sunken form is made
//                                  from it (edges swapped, inner area one row lower)
//   colour R FF0000 red            a palette character, RRGGBB from the 16-colour palette (or
//   colour . transparent           'transparent'), and an optional description
//   size 32 32                     followed by exactly that many rows of that many characters
//
// Errors name the file and line and make the tool exit with status 1, which fails the build.

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint32_t kTransparent = 0x00000000;
constexpr std::uint32_t kOpaque = 0xFF000000;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kFace = 0xFFC0C0C0;

// The classic 16-colour palette; every picture is a 16-colour icon, so no other colour is allowed.
constexpr std::array<std::uint32_t, 16> kPalette16 = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// A button picture: 16 × 16, of which the 15 × 14 area at the top left is drawn.
constexpr int kButtonSize = 16;
constexpr int kAreaWidth = 15;
constexpr int kAreaHeight = 14;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;  // row by row from the top

  std::uint32_t At(int x, int y) const {
    return argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)];
  }
  void Set(int x, int y, std::uint32_t value) {
    argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x)] = value;
  }
};

struct Picture {
  std::string name;  // snake_case
  std::vector<Image> sizes;
};

enum class Kind { kUnset, kIcon, kButton };

struct Map {
  std::string file;
  std::string name;
  Kind kind = Kind::kUnset;
  std::vector<Image> sizes;
  std::vector<int> firstRowLines;  // the line of each size's top row, for messages
};

class MapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& message) {
  std::ostringstream text;
  text << file;
  if (line > 0) text << ':' << line;
  text << ": " << message;
  throw MapError(text.str());
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

bool IsSnakeCase(std::string_view name) {
  if (name.empty() || name.front() < 'a' || name.front() > 'z' || name.back() == '_') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool ParseInt(const std::string& text, int& value) {
  if (text.empty() || text.size() > 4) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool ParseRgb(const std::string& text, std::uint32_t& rgb) {
  if (text.size() != 6) return false;
  rgb = 0;
  for (char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    rgb = rgb * 16 + static_cast<std::uint32_t>(digit);
  }
  return true;
}

Map ReadMap(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(file, 0, "cannot open the pixel map");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    lines.push_back(line);
  }

  Map map;
  map.file = file;
  std::map<char, std::uint32_t> palette;
  std::size_t i = 0;
  while (i < lines.size()) {
    const int lineNo = static_cast<int>(i) + 1;
    const std::string& line = lines[i++];
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string> words = Words(line);
    const std::string& key = words[0];
    if (key == "name") {
      if (words.size() != 2 || !IsSnakeCase(words[1]))
        Fail(file, lineNo, "expected: name snake_case_name");
      if (!map.name.empty()) Fail(file, lineNo, "the name is given twice");
      map.name = words[1];
    } else if (key == "kind") {
      if (map.kind != Kind::kUnset) Fail(file, lineNo, "the kind is given twice");
      if (words.size() == 2 && words[1] == "icon") {
        map.kind = Kind::kIcon;
      } else if (words.size() == 2 && words[1] == "button") {
        map.kind = Kind::kButton;
      } else {
        Fail(file, lineNo, "expected: kind icon, or kind button");
      }
    } else if (key == "colour") {
      if (words.size() < 3 || words[1].size() != 1) {
        Fail(file, lineNo, "expected: colour <character> <RRGGBB or transparent> [description]");
      }
      const char c = words[1][0];
      if (c <= ' ' || c > '~' || c == '#')
        Fail(file, lineNo, "a palette character must be printable ASCII, not '#'");
      if (palette.count(c) != 0)
        Fail(file, lineNo, std::string("palette character '") + c + "' is given twice");
      std::uint32_t argb = kTransparent;
      if (words[2] != "transparent") {
        std::uint32_t rgb = 0;
        if (!ParseRgb(words[2], rgb))
          Fail(file, lineNo, "a colour is six hex digits RRGGBB, or 'transparent'");
        if (std::find(kPalette16.begin(), kPalette16.end(), rgb) == kPalette16.end()) {
          Fail(file, lineNo, "colour " + words[2] + " is not one of the 16 palette colours");
        }
        argb = kOpaque | rgb;
      }
      palette[c] = argb;
    } else if (key == "size") {
      Image image;
      if (words.size() != 3 || !ParseInt(words[1], image.width) ||
          !ParseInt(words[2], image.height) || image.width < 1 || image.width > 256 ||
          image.height < 1 || image.height > 256) {
        Fail(file, lineNo, "expected: size <width> <height>, each 1 to 256");
      }
      if (!map.sizes.empty() &&
          (image.width >= map.sizes.back().width || image.height >= map.sizes.back().height)) {
        Fail(file, lineNo, "sizes must be listed largest first, each smaller than the one before");
      }
      map.firstRowLines.push_back(static_cast<int>(i) + 1);
      image.argb.reserve(static_cast<std::size_t>(image.width) *
                         static_cast<std::size_t>(image.height));
      for (int y = 0; y < image.height; ++y) {
        if (i >= lines.size()) Fail(file, static_cast<int>(i), "the map ends before its last row");
        const int rowNo = static_cast<int>(i) + 1;
        const std::string& row = lines[i++];
        if (static_cast<int>(row.size()) != image.width) {
          Fail(file, rowNo,
               "a row must have " + std::to_string(image.width) + " characters, this one has " +
                   std::to_string(row.size()));
        }
        for (char c : row) {
          const auto found = palette.find(c);
          if (found == palette.end())
            Fail(file, rowNo, std::string("character '") + c + "' is not in the palette");
          image.argb.push_back(found->second);
        }
      }
      map.sizes.push_back(std::move(image));
    } else {
      Fail(file, lineNo, "unknown keyword '" + key + "'");
    }
  }
  if (map.name.empty()) Fail(file, 0, "the map has no name");
  if (map.kind == Kind::kUnset) Fail(file, 0, "the map has no kind");
  if (map.sizes.empty()) Fail(file, 0, "the map has no size block");
  return map;
}

// A raised button: the right column and the two bottom rows transparent; the area opaque, white
// along the top and left, black along the bottom and right (the two corners where they meet are
// black); the inner row above the bottom edge plain face, so the sunken form can move the glyph
// down without losing any of it.
void CheckRaisedButton(const Map& map) {
  if (map.sizes.size() != 1 || map.sizes[0].width != kButtonSize ||
      map.sizes[0].height != kButtonSize) {
    Fail(map.file, 0, "a button has exactly one size, 16 x 16");
  }
  const Image& image = map.sizes[0];
  for (int y = 0; y < kButtonSize; ++y) {
    for (int x = 0; x < kButtonSize; ++x) {
      const std::uint32_t p = image.At(x, y);
      const bool inArea = x < kAreaWidth && y < kAreaHeight;
      const bool bottomOrRight = y == kAreaHeight - 1 || x == kAreaWidth - 1;
      const bool topOrLeft = y == 0 || x == 0;
      const char* fault = nullptr;
      if (!inArea) {
        if (p != kTransparent)
          fault = "the right column and the two bottom rows must be transparent";
      } else if ((p & kOpaque) != kOpaque) {
        fault = "the drawn 15 x 14 area must be opaque";
      } else if (bottomOrRight && p != kBlack) {
        fault = "the bottom and right edges must be black";
      } else if (topOrLeft && !bottomOrRight && p != kWhite) {
        fault = "the top and left edges must be white";
      } else if (y == kAreaHeight - 2 && !topOrLeft && !bottomOrRight && p != kFace) {
        fault = "the inner row above the bottom edge must be plain face (C0C0C0)";
      }
      if (fault != nullptr) {
        Fail(map.file, map.firstRowLines[0] + y,
             std::string(fault) + " (column " + std::to_string(x) + ")");
      }
    }
  }
}

// The sunken form: black along the top and left (corners included), white along the bottom and
// right, and the inner area one row lower with plain face above it.
Image MakeSunken(const Image& raised) {
  Image sunken = raised;
  for (int y = 0; y < kAreaHeight; ++y) {
    for (int x = 0; x < kAreaWidth; ++x) {
      std::uint32_t p = 0;
      if (y == 0 || x == 0) {
        p = kBlack;
      } else if (y == kAreaHeight - 1 || x == kAreaWidth - 1) {
        p = kWhite;
      } else if (y == 1) {
        p = kFace;
      } else {
        p = raised.At(x, y - 1);
      }
      sunken.Set(x, y, p);
    }
  }
  return sunken;
}

std::vector<Picture> PicturesOf(const Map& map) {
  if (map.kind == Kind::kIcon) return {Picture{map.name, map.sizes}};
  CheckRaisedButton(map);
  return {Picture{map.name + "_raised", map.sizes},
          Picture{map.name + "_sunken", {MakeSunken(map.sizes[0])}}};
}

std::string PascalCase(std::string_view snake) {
  std::string out;
  bool upper = true;
  for (char c : snake) {
    if (c == '_') {
      upper = true;
    } else {
      out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      upper = false;
    }
  }
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out && out.flush()) return;
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  Fail(path, 0, "cannot write the output file");
}

std::string Hex(std::uint32_t value, int digits = 8) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
  return out;
}

// The distinct colours of all pictures in the order they first appear; at most 16, so that a
// pixel packs into four bits.
std::vector<std::uint32_t> PaletteOf(const std::vector<Picture>& pictures) {
  std::vector<std::uint32_t> palette;
  for (const Picture& picture : pictures) {
    for (const Image& image : picture.sizes) {
      for (std::uint32_t pixel : image.argb) {
        if (std::find(palette.begin(), palette.end(), pixel) != palette.end()) continue;
        if (palette.size() == 16)
          Fail(picture.name, 0, "the pictures have more than 16 colours, counting transparent");
        palette.push_back(pixel);
      }
    }
  }
  return palette;
}

// The pixels of all sizes lie in one array, filled before main from a packed form, two pixels a
// byte, each an index into one palette: the program carries an eighth of the 32-bit pixels.
std::string CppSource(const std::vector<Picture>& pictures, const std::vector<std::string>& files) {
  const std::vector<std::uint32_t> palette = PaletteOf(pictures);
  std::vector<std::uint32_t> pixels;
  for (const Picture& picture : pictures) {
    for (const Image& image : picture.sizes)
      pixels.insert(pixels.end(), image.argb.begin(), image.argb.end());
  }
  std::ostringstream out;
  out << "// Generated by pixmap_tool from the pixel maps of src/resources; edit the maps, not "
         "this file.\n";
  for (const std::string& file : files)
    out << "//   " << std::filesystem::path(file).filename().string() << '\n';
  out << "\n#include \"resources/pictures.h\"\n\nnamespace resources {\nnamespace {\n";
  out << "\nconstexpr std::uint32_t kPalette[] = {";
  for (std::size_t i = 0; i < palette.size(); ++i)
    out << (i % 8 == 0 ? "\n   " : "") << ' ' << Hex(palette[i]) << ',';
  out << "\n};\n";
  out << "\n// Every size's pixels as indexes into kPalette, the low four bits first.\n"
         "constexpr std::uint8_t kIndexes[] = {";
  for (std::size_t i = 0; i < pixels.size(); i += 2) {
    const auto index = [&](std::size_t at) {
      return static_cast<unsigned>(std::find(palette.begin(), palette.end(), pixels[at]) -
                                   palette.begin());
    };
    const unsigned byte = index(i) | (i + 1 < pixels.size() ? index(i + 1) << 4 : 0u);
    out << (i % 32 == 0 ? "\n   " : "") << ' ' << Hex(byte, 2) << ',';
  }
  out << "\n};\n";
  out << "\nstd::uint32_t kPixels[" << pixels.size() << "];\n";
  out << "\nstruct Unpacker {\n"
         "  Unpacker() {\n"
         "    for (std::size_t i = 0; i < std::size(kPixels); ++i)\n"
         "      kPixels[i] = kPalette[(kIndexes[i / 2] >> (i % 2 * 4)) & 0xF];\n"
         "  }\n"
         "} unpacker;\n";
  std::size_t offset = 0;
  for (const Picture& picture : pictures) {
    const std::string id = PascalCase(picture.name);
    out << "\nconstexpr Bitmap k" << id << "Sizes[] = {\n";
    for (const Image& image : picture.sizes) {
      out << "    {" << image.width << ", " << image.height << ", kPixels + " << offset << "},\n";
      offset += image.argb.size();
    }
    out << "};\n";
  }
  out << "\n}  // namespace\n\n";
  for (const Picture& picture : pictures) {
    const std::string id = PascalCase(picture.name);
    out << "constinit const PictureData k" << id << "{\"" << picture.name << "\", k" << id
        << "Sizes};\n";
  }
  out << "\n}  // namespace resources\n";
  return out.str();
}

void PutU8(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
}
void PutU16(std::string& out, unsigned value) {
  PutU8(out, value);
  PutU8(out, value >> 8);
}
void PutU32(std::string& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

// A frame of an icon file: its size as the directory gives it and its bytes.
struct IconFrame {
  int width = 0;
  int height = 0;
  unsigned colours = 0;  // the directory's colour count: 16 for a 16-colour frame, else 0
  unsigned bits = 0;
  std::string bytes;
};

// A PNG frame as the file holds it; its size is read from its header.
IconFrame PngFrame(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && !in) Fail(file, 0, "cannot read the PNG");
  if (bytes.size() < 24 || bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    Fail(file, 0, "not a PNG file");
  }
  auto big = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k)
      value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
  };
  const std::uint32_t width = big(16);
  const std::uint32_t height = big(20);
  if (width < 1 || width > 256 || height < 1 || height > 256)
    Fail(file, 0, "an icon frame is 1 to 256 pixels wide and high");
  return {static_cast<int>(width), static_cast<int>(height), 0, 32, std::move(bytes)};
}

// A 16-colour frame: a BITMAPINFOHEADER (height doubled for the mask), the palette, the 4-bit
// pixels bottom-up, and the 1-bit AND mask bottom-up (1 where transparent), rows padded to four
// bytes. The maps use the 16 palette colours alone, so nothing of the picture is lost.
IconFrame SixteenColourFrame(const Image& image) {
  const auto width = static_cast<std::uint32_t>(image.width);
  const auto height = static_cast<std::uint32_t>(image.height);
  const std::uint32_t pixelStride = (width * 4 + 31) / 32 * 4;
  const std::uint32_t maskStride = (width + 31) / 32 * 4;
  std::string dib;
  PutU32(dib, 40);
  PutU32(dib, width);
  PutU32(dib, height * 2);
  PutU16(dib, 1);  // planes
  PutU16(dib, 4);  // bits per pixel
  PutU32(dib, 0);  // BI_RGB
  PutU32(dib, (pixelStride + maskStride) * height);
  PutU32(dib, 0);
  PutU32(dib, 0);
  PutU32(dib, 16);  // colours used
  PutU32(dib, 0);
  for (std::uint32_t rgb : kPalette16) PutU32(dib, rgb);  // little-endian 0RGB is BGR0
  for (int y = image.height - 1; y >= 0; --y) {
    std::string row(pixelStride, '\0');
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.At(x, y);
      std::size_t index = 0;  // transparent: black under the mask
      if ((p & kOpaque) != 0) {
        index = static_cast<std::size_t>(
            std::find(kPalette16.begin(), kPalette16.end(), p & 0xFFFFFF) - kPalette16.begin());
      }
      const auto at = static_cast<std::size_t>(x / 2);
      row[at] = static_cast<char>(static_cast<unsigned char>(row[at]) |
                                  (x % 2 == 0 ? index << 4 : index));
    }
    dib += row;
  }
  for (int y = image.height - 1; y >= 0; --y) {
    std::string row(maskStride, '\0');
    for (int x = 0; x < image.width; ++x) {
      if ((image.At(x, y) & kOpaque) == 0) {
        row[static_cast<std::size_t>(x / 8)] = static_cast<char>(
            static_cast<unsigned char>(row[static_cast<std::size_t>(x / 8)]) | (0x80u >> (x % 8)));
      }
    }
    dib += row;
  }
  return {image.width, image.height, 16, 4, std::move(dib)};
}

// An icon file: the directory, largest frame first, then the frames. No two frames may have
// one size.
std::string IcoFile(const std::vector<Picture>& pictures, const std::vector<std::string>& pngs) {
  std::vector<IconFrame> frames;
  auto add = [&](IconFrame frame, const std::string& source) {
    for (const IconFrame& other : frames) {
      if (other.width == frame.width && other.height == frame.height)
        Fail(source, 0, "the icon has a frame of this size already");
    }
    frames.push_back(std::move(frame));
  };
  for (const Picture& picture : pictures) {
    for (const Image& image : picture.sizes) add(SixteenColourFrame(image), picture.name);
  }
  for (const std::string& png : pngs) add(PngFrame(png), png);
  std::stable_sort(frames.begin(), frames.end(),
                   [](const IconFrame& a, const IconFrame& b) { return a.width > b.width; });
  std::string out;
  PutU16(out, 0);  // reserved
  PutU16(out, 1);  // icon
  PutU16(out, static_cast<unsigned>(frames.size()));
  auto offset = static_cast<std::uint32_t>(6 + 16 * frames.size());
  for (const IconFrame& frame : frames) {
    PutU8(out, frame.width == 256 ? 0 : static_cast<unsigned>(frame.width));
    PutU8(out, frame.height == 256 ? 0 : static_cast<unsigned>(frame.height));
    PutU8(out, frame.colours);
    PutU8(out, 0);
    PutU16(out, 1);
    PutU16(out, frame.bits);
    PutU32(out, static_cast<std::uint32_t>(frame.bytes.size()));
    PutU32(out, offset);
    offset += static_cast<std::uint32_t>(frame.bytes.size());
  }
  for (const IconFrame& frame : frames) out += frame.bytes;
  return out;
}

// The contact sheet: icons on the first band, raised buttons on the next, sunken buttons below,
// each enlarged with a faint pixel grid over a checkerboard where transparent; then every picture
// at its natural size on white, on black and on the sticker's black bar.
class Canvas {
 public:
  Canvas(int width, int height, std::uint32_t rgb)
      : width_(width),
        height_(height),
        rgb_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), rgb) {}

  void Put(int x, int y, std::uint32_t rgb) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) {
      rgb_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x)] = rgb;
    }
  }

  void Draw(const Image& image, int left, int top, int scale, std::uint32_t ground, bool checker) {
    for (int y = 0; y < image.height * scale; ++y) {
      for (int x = 0; x < image.width * scale; ++x) {
        const std::uint32_t p = image.At(x / scale, y / scale);
        std::uint32_t rgb = p & 0xFFFFFF;
        if ((p & kOpaque) == 0)
          rgb = checker ? (((x / 4 + y / 4) % 2) != 0 ? 0xF4E8FF : 0xFFFFFF) : ground;
        if (scale > 3 && (x % scale == 0 || y % scale == 0)) rgb = Blend(rgb, 0x808080);
        Put(left + x, top + y, rgb);
      }
    }
  }

  std::string Ppm() const {
    std::string out = "P6\n" + std::to_string(width_) + ' ' + std::to_string(height_) + "\n255\n";
    for (std::uint32_t rgb : rgb_) {
      PutU8(out, rgb >> 16);
      PutU8(out, rgb >> 8);
      PutU8(out, rgb);
    }
    return out;
  }

 private:
  static std::uint32_t Blend(std::uint32_t a, std::uint32_t b) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const std::uint32_t ca = (a >> shift) & 0xFF;
      const std::uint32_t cb = (b >> shift) & 0xFF;
      out |= ((ca * 3 + cb) / 4) << shift;
    }
    return out;
  }

  int width_;
  int height_;
  std::vector<std::uint32_t> rgb_;
};

std::string ContactSheet(const std::vector<Picture>& pictures) {
  constexpr int kScale = 12;
  constexpr int kGap = 16;
  std::vector<std::vector<const Image*>> bands(3);
  for (const Picture& picture : pictures) {
    const bool sunken =
        picture.name.size() > 7 && picture.name.substr(picture.name.size() - 7) == "_sunken";
    const bool raised =
        picture.name.size() > 7 && picture.name.substr(picture.name.size() - 7) == "_raised";
    for (const Image& image : picture.sizes) bands[sunken ? 2 : raised ? 1 : 0].push_back(&image);
  }
  int width = 0;
  int height = kGap;
  for (const auto& band : bands) {
    int bandWidth = kGap;
    int bandHeight = 0;
    for (const Image* image : band) {
      bandWidth += image->width * kScale + kGap;
      bandHeight = std::max(bandHeight, image->height * kScale);
    }
    width = std::max(width, bandWidth);
    if (!band.empty()) height += bandHeight + kGap;
  }
  int naturalWidth = kGap;
  int naturalHeight = 0;
  for (const auto& band : bands) {
    for (const Image* image : band) {
      naturalWidth += image->width + 4;
      naturalHeight = std::max(naturalHeight, image->height);
    }
  }
  width = std::max(width, naturalWidth + kGap);
  height += 3 * (naturalHeight + 8) + kGap;

  Canvas canvas(width, height, 0xE8E8E8);
  int top = kGap;
  for (const auto& band : bands) {
    if (band.empty()) continue;
    int left = kGap;
    int bandHeight = 0;
    for (const Image* image : band) {
      canvas.Draw(*image, left, top, kScale, 0, true);
      left += image->width * kScale + kGap;
      bandHeight = std::max(bandHeight, image->height * kScale);
    }
    top += bandHeight + kGap;
  }
  for (std::uint32_t ground : {0xFFFFFFu, 0x000000u, 0x008080u}) {
    for (int y = top - 4; y < top + naturalHeight + 4; ++y) {
      for (int x = kGap - 4; x < naturalWidth + 4; ++x) canvas.Put(x, y, ground);
    }
    int left = kGap;
    for (const auto& band : bands) {
      for (const Image* image : band) {
        canvas.Draw(*image, left, top, 1, ground, false);
        left += image->width + 4;
      }
    }
    top += naturalHeight + 8;
  }
  return canvas.Ppm();
}

// A PNG of n x n pixels from an icon: the size drawn for n if there is one, else the largest
// size smaller than n, enlarged nearest-neighbour (by a whole factor where n is a multiple of
// it, so each pixel becomes a square block), which keeps the most of the artwork's detail.
Image IconAt(const Picture& picture, int n) {
  const Image* source = &picture.sizes.back();
  for (const Image& size : picture.sizes) {
    if (size.width == n && size.height == n) return size;
    if (size.width < n && size.height < n && size.width > source->width) source = &size;
  }
  Image out;
  out.width = n;
  out.height = n;
  out.argb.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      out.argb.push_back(source->At(x * source->width / n, y * source->height / n));
    }
  }
  return out;
}

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

std::uint32_t Adler32(std::string_view bytes) {
  std::uint32_t a = 1, b = 0;
  for (char c : bytes) {
    a = (a + static_cast<unsigned char>(c)) % 65521u;
    b = (b + a) % 65521u;
  }
  return (b << 16) | a;
}

void PutBigU32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) PutU8(out, value >> shift);
}

void PutChunk(std::string& out, std::string_view type, std::string_view data) {
  PutBigU32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body += data;
  out += body;
  PutBigU32(out, Crc32(body));
}

// An 8-bit RGBA PNG whose image data is a zlib stream of stored (uncompressed) deflate blocks:
// no compression library needed, and the bytes are the same on every build.
std::string PngFile(const Image& image) {
  std::string raw;
  for (int y = 0; y < image.height; ++y) {
    PutU8(raw, 0);  // filter: none
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.At(x, y);
      PutU8(raw, p >> 16);
      PutU8(raw, p >> 8);
      PutU8(raw, p);
      PutU8(raw, p >> 24);
    }
  }
  std::string zlib;
  PutU8(zlib, 0x78);  // deflate, 32 KiB window
  PutU8(zlib, 0x01);  // no preset dictionary, fastest; the check bits make 0x7801 divisible by 31
  constexpr std::size_t kBlock = 65535;
  std::size_t at = 0;
  do {
    const std::size_t length = std::min(kBlock, raw.size() - at);
    PutU8(zlib, at + length == raw.size() ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
    PutU16(zlib, static_cast<unsigned>(length));
    PutU16(zlib, static_cast<unsigned>(~length & 0xFFFF));
    zlib.append(raw, at, length);
    at += length;
  } while (at < raw.size());
  PutBigU32(zlib, Adler32(raw));

  std::string header;
  PutBigU32(header, static_cast<std::uint32_t>(image.width));
  PutBigU32(header, static_cast<std::uint32_t>(image.height));
  PutU8(header, 8);  // bits per channel
  PutU8(header, 6);  // RGBA
  PutU8(header, 0);  // deflate
  PutU8(header, 0);  // adaptive filtering
  PutU8(header, 0);  // not interlaced
  std::string out("\x89PNG\r\n\x1a\n", 8);
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", zlib);
  PutChunk(out, "IEND", "");
  return out;
}

int Usage() {
  std::cerr << "usage: pixmap_tool cpp <out.cpp> <map.txt>...\n"
               "       pixmap_tool ico <out.ico> <map.txt>... [<frame.png>...]\n"
               "       pixmap_tool sheet <out.ppm> <map.txt>...\n"
               "       pixmap_tool png <out.png> <n> <map.txt>\n";
  return 2;
}

int Run(const std::vector<std::string>& args) {
  if (args.size() < 3) return Usage();
  const std::string& command = args[0];
  const std::string& output = args[1];
  int pngSize = 0;
  std::size_t firstFile = 2;
  if (command == "png") {
    if (args.size() != 4 || !ParseInt(args[2], pngSize) || pngSize < 1 || pngSize > 1024) {
      return Usage();
    }
    firstFile = 3;
  }
  std::vector<std::string> files(args.begin() + static_cast<std::ptrdiff_t>(firstFile), args.end());
  // An icon's further frames, as PNG files.
  std::vector<std::string> pngs;
  if (command == "ico") {
    const auto isPng = [](const std::string& file) {
      return std::filesystem::path(file).extension() == ".png";
    };
    const auto firstPng = std::find_if(files.begin(), files.end(), isPng);
    if (std::any_of(firstPng, files.end(), [&](const std::string& f) { return !isPng(f); }))
      return Usage();
    pngs.assign(firstPng, files.end());
    files.erase(firstPng, files.end());
    if (files.empty()) return Usage();
  }
  std::vector<Picture> pictures;
  std::map<std::string, std::string> seen;  // picture name -> file
  bool allIcons = true;
  for (const std::string& file : files) {
    const Map map = ReadMap(file);
    allIcons = allIcons && map.kind == Kind::kIcon;
    for (Picture& picture : PicturesOf(map)) {
      const auto [found, inserted] = seen.emplace(picture.name, file);
      if (!inserted)
        Fail(file, 0, "picture '" + picture.name + "' is also made by " + found->second);
      pictures.push_back(std::move(picture));
    }
  }
  if (command == "cpp") {
    WriteFile(output, CppSource(pictures, files));
  } else if (command == "ico") {
    if (!allIcons) Fail(files[0], 0, "an icon file is made from icon maps alone");
    WriteFile(output, IcoFile(pictures, pngs));
  } else if (command == "png") {
    if (pictures.size() != 1 || pictures[0].sizes.empty())
      Fail(files[0], 0, "a desktop icon is made from exactly one icon map");
    WriteFile(output, PngFile(IconAt(pictures[0], pngSize)));
  } else if (command == "sheet") {
    WriteFile(output, ContactSheet(pictures));
  } else {
    return Usage();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::cerr << "pixmap_tool: error: " << error.what() << '\n';
  }
  return 1;
}
