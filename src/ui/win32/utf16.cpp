// UTF-8 to UTF-16 and back with the system's converter.
#include "ui/win32/utf16.h"

#include "ui/win32/system_headers.h"

namespace ui::win32 {

// Converts in two passes, the first asking the system for the length and the second filling a
// string of that size.
std::wstring Widen(std::string_view text) {
  std::wstring wide;
  WidenInto(wide, text);
  return wide;
}

void WidenInto(std::wstring& wide, std::string_view text) {
  // The converter fails on a size of 0, so empty text is answered before it.
  if (text.empty()) {
    wide.clear();
    return;
  }
  int size = static_cast<int>(text.size());
  // With the size given, no terminator is counted: the two bytes of "é" give length 1.
  int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  wide.resize(static_cast<std::size_t>(length));
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace ui::win32
