// Which file system the settings file goes through: the system's own, or one a test installed;
// and what both systems' file calls share.
#include "core/files.h"

namespace core {
namespace {

Files* gInstalled = nullptr;

std::uint64_t gNumbersGiven = 0;

}  // namespace

Files& ActiveFiles() {
  return gInstalled != nullptr ? *gInstalled : SystemFiles();
}

void SetFilesForTesting(Files* files) {
  gInstalled = files;
}

std::uint32_t UniqueNumberOf(std::uint64_t processAndMoment) {
  std::uint64_t seed = processAndMoment ^ (++gNumbersGiven * 0x9E3779B97F4A7C15u);
  seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9u;
  seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBu;
  return static_cast<std::uint32_t>(seed ^ (seed >> 31));
}

}  // namespace core
