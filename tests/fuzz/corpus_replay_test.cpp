// Replays the fuzzer's corpus kept in the repository, built with the ordinary compiler so that
// it runs with the other tests under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/settings_scenario.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(FuzzCorpus, EveryFileRunsClean) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(MORVANE_FUZZ_CORPUS)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::ranges::sort(files);
  ASSERT_GE(files.size(), 20u) << "corpus missing at " << MORVANE_FUZZ_CORPUS;

  const fs::path oldCwd = fs::current_path();
  core_test::TempDir dir;
  fs::current_path(dir.Path());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    const auto failure = fuzz::RunSettingsScenario(bytes);
    EXPECT_FALSE(failure) << *failure;
  }
  fs::current_path(oldCwd);
}

}  // namespace
