// The libFuzzer entry: every input is a settings file. A failed check prints what went wrong and
// aborts, so the fuzzer keeps the input as a crash.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/settings_scenario.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // The runs work in a folder of their own, so the settings file they write is theirs alone.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("morvane-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto failure = fuzz::RunSettingsScenario({data, size})) {
    std::fprintf(stderr, "settings scenario failed: %s\n", failure->c_str());
    std::abort();
  }
  return 0;
}
