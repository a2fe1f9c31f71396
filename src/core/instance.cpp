// The key of a run: a hash of its working folder's identity.
#include "core/instance.h"

#include <cstddef>
#include <cstdint>

namespace core {

std::string InstanceKey(std::string_view identity) {
  // FNV-1a, 64 bits: stable across builds and platforms, which std::hash is not.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char byte : identity) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ULL;
  }
  char key[] = "MorvaneSticker-0000000000000000";
  constexpr char kDigits[] = "0123456789abcdef";
  constexpr std::size_t kPrefix = sizeof("MorvaneSticker-") - 1;
  for (std::size_t digit = 0; digit < 16; ++digit) {
    key[kPrefix + digit] = kDigits[(hash >> (60 - 4 * digit)) & 0xF];
  }
  return key;
}

}  // namespace core
