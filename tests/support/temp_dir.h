// A fresh, uniquely named directory under the system's temporary directory for one test,
// removed with everything in it when the test ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace core_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // Writes `bytes` as the file `name` inside the directory.
  void WriteFile(std::string_view name, const std::vector<std::uint8_t>& bytes) const;
  // The bytes of the file `name` inside the directory.
  std::vector<std::uint8_t> ReadFile(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// True when the file system under the temporary directory tells letter case apart.
bool TempIsCaseSensitive();

}  // namespace core_test
