// Temporary directories for the file tests.
#include "support/temp_dir.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

namespace core_test {

namespace fs = std::filesystem;

// Gives a file test a new directory that lives as long as the object. The name joins a random
// number with a counter shared by the process, and a name already taken leads to another try, up
// to 100. WriteFile and ReadFile work on names inside it and throw on failure.
TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        base / ("morvane-core-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary directory could be created");
}

TempDir::~TempDir() {
  // Errors are dropped, as a destructor must not throw.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempDir::WriteFile(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file");
}

std::vector<std::uint8_t> TempDir::ReadFile(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read test file");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempIsCaseSensitive() {
  TempDir dir;
  dir.WriteFile("casetest", {});
  std::error_code ec;
  // The file was written in lower case, so finding it under the upper-case name means that case is
  // ignored.
  return !fs::exists(dir.Path() / "CASETEST", ec);
}

}  // namespace core_test
