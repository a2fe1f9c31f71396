// Which file system the settings file goes through: the system's own, or one a test installed.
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

}  // namespace core
