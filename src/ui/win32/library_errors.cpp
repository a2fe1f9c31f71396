// The C++ library's throw helpers, which its containers and strings call on a misuse or when
// memory runs out, defined by the Windows program itself (GCC's library only).
//
// The library's own versions throw its logic_error and runtime_error family, whose classes bring
// a second, reference-counted string class and its helpers into a static executable, tens of
// kilobytes. Here a misuse throws ui::ProgramError with the library's message, which ends the
// program through the same internal-error box as any escaped exception (Guarded), and a failed
// allocation throws std::bad_alloc as before. Every helper of that family is defined, so that no
// call of the library's can pull its versions back in. Nothing in the program catches one of
// those exception types by name.
#include <cstdarg>
#include <cstddef>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>

#include "ui/backend.h"

// Known once a library header is in.
#if defined(__GLIBCXX__)

namespace {

[[noreturn]] void Misuse(const char* message) {
  throw ui::ProgramError(message != nullptr ? message : "misuse of the C++ library");
}

}  // namespace

namespace std {

void __throw_bad_alloc() {
  throw bad_alloc();
}

void __throw_bad_array_new_length() {
  throw bad_array_new_length();
}

void __throw_bad_cast() {
  throw bad_cast();
}

void __throw_bad_typeid() {
  throw bad_typeid();
}

void __throw_bad_exception() {
  throw bad_exception();
}

void __throw_logic_error(const char* message) {
  Misuse(message);
}

void __throw_domain_error(const char* message) {
  Misuse(message);
}

void __throw_invalid_argument(const char* message) {
  Misuse(message);
}

void __throw_length_error(const char* message) {
  Misuse(message);
}

void __throw_out_of_range(const char* message) {
  Misuse(message);
}

void __throw_runtime_error(const char* message) {
  Misuse(message);
}

void __throw_range_error(const char* message) {
  Misuse(message);
}

void __throw_overflow_error(const char* message) {
  Misuse(message);
}

void __throw_underflow_error(const char* message) {
  Misuse(message);
}

// The library's messages name the call with "%s" and its indexes and sizes with "%zu"; "%%" is
// a percent sign. Nothing else occurs in them.
void __throw_out_of_range_fmt(const char* format, ...) {
  if (format == nullptr) Misuse(nullptr);
  std::string message;
  va_list arguments;
  va_start(arguments, format);
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 'z' && p[2] == 'u') {
      message += std::to_string(va_arg(arguments, std::size_t));
      p += 2;
    } else if (p[0] == '%' && p[1] == 's') {
      const char* text = va_arg(arguments, const char*);
      message += text != nullptr ? text : "";
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      message += '%';
      ++p;
    } else {
      message += *p;
    }
  }
  va_end(arguments);
  throw ui::ProgramError(std::move(message));
}

}  // namespace std

#endif
