// The key of a run: a hash of its working folder's identity.
#include "core/instance.h"

#include <cstdint>

namespace core {

std::string InstanceKey(std::string_view identity) {
  // FNV-1a, 64 bits: stable across builds and platforms, which std::hash is not.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char byte : identity) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ULL;
  }
  std::string key = "MorvaneSticker-";
  constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = 60; shift >= 0; shift -= 4) key += kDigits[(hash >> shift) & 0xF];
  return key;
}

}  // namespace core
