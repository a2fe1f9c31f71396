// The Windows program's throw helpers of the C++ library (src/ui/win32/library_errors.cpp), here
// on GCC's library too: what a container's or a string's misuse throws, and the message it carries
// to the internal-error box.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ui/backend.h"

namespace {

TEST(LibraryErrors, AMisuseIsAProgramErrorWithTheLibrarysMessage) {
  struct Case {
    void (*misuse)();
    const char* message;
  };
  for (const Case& c : {
           Case{[] { (void)std::vector<int>(2).at(3); },
                "vector::_M_range_check: __n (which is 3) >= this->size() (which is 2)"},
           Case{[] { (void)std::string("abc").substr(5); },
                "basic_string::substr: __pos (which is 5) > this->size() (which is 3)"},
           Case{[] { (void)std::array<int, 4>{}.at(12345678901); },
                "array::at: __n (which is 12345678901) >= _Nm (which is 4)"},
           Case{[] { std::vector<int>().reserve(std::vector<int>().max_size() + 1); },
                "vector::reserve"},
           Case{[] {
                  std::__throw_out_of_range_fmt("%s: %zu%% of %zu", "f", std::size_t{5},
                                                std::size_t{7});
                },
                "f: 5% of 7"},
       }) {
    try {
      c.misuse();
      ADD_FAILURE() << "nothing thrown for " << c.message;
    } catch (const ui::ProgramError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// A failed allocation stays the library's own exception, which the program does not tell apart
// from one of the system's.
TEST(LibraryErrors, AnAllocationBeyondTheLimitsThrowsTheLibrarysTypes) {
  std::allocator<std::uint32_t> allocator;
  EXPECT_THROW((void)allocator.allocate(SIZE_MAX / 4 - 1), std::bad_alloc);
  EXPECT_THROW((void)allocator.allocate(SIZE_MAX / 2), std::bad_array_new_length);
}

}  // namespace
