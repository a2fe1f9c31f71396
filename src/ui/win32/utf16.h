// UTF-8 inside, UTF-16 at the API: the conversions at the edge of every Win32 call.
#pragma once

#include <string>
#include <string_view>

namespace ui::win32 {

// Invalid UTF-8 sequences become U+FFFD.
std::wstring Widen(std::string_view text);
// The same into `wide`, reusing its storage.
void WidenInto(std::wstring& wide, std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace ui::win32
