// Which file system the settings file goes through: the system's own, or one a test installed;
// and what both systems' file calls share.
#include "core/files.h"

namespace core {
namespace {

Files* gInstalled = nullptr;

}  // namespace

Files& ActiveFiles() {
  return gInstalled != nullptr ? *gInstalled : SystemFiles();
}

void SetFilesForTesting(Files* files) {
  gInstalled = files;
}

std::uint32_t MixedNumber(std::uint64_t seed) {
  seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9u;
  seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBu;
  return static_cast<std::uint32_t>(seed ^ (seed >> 31));
}

}  // namespace core
