// A start in a folder where the program runs already hands over to that run and ends, having
// read and written nothing; a start in another folder runs on its own. The key that tells the
// runs apart is a hash of the folder.
#include "core/instance.h"

#include <filesystem>

#include "support/behaviour_fixture.h"

namespace behaviour_test {
namespace {

using namespace std::chrono;

std::string KeyOf(const std::filesystem::path& folder) {
  return core::InstanceKey(std::filesystem::canonical(folder).string());
}

using HandOverTest = ProgramTest;

TEST_F(HandOverTest, AStartWhereOneRunsHandsOverAndEndsTouchingNothing) {
  // A file of the wrong length, which a start of its own would delete.
  WriteBytes(std::vector<std::uint8_t>(12, 7));
  ui::headless::Options options;
  options.runningKeys = {KeyOf(Dir())};
  Start(options);
  EXPECT_TRUE(P().Ended());
  EXPECT_EQ(P().HandedOverTo(), options.runningKeys);
  EXPECT_TRUE(P().CreationOrder().empty());
  EXPECT_TRUE(P().HeldKeys().empty());
  EXPECT_EQ(SettingsFileBytes(), std::vector<std::uint8_t>(12, 7));
}

TEST_F(HandOverTest, AStartInAnotherFolderRunsAndHoldsItsOwnFolder) {
  ui::headless::Options options;
  options.runningKeys = {KeyOf(Dir().parent_path())};
  Start(options);
  EXPECT_FALSE(P().Ended());
  EXPECT_TRUE(Win("ClockFrm").shown);
  EXPECT_TRUE(P().HandedOverTo().empty());
  EXPECT_EQ(P().HeldKeys(), std::vector<std::string>{KeyOf(Dir())});
}

// The folder is named as the system resolves it: a start in a link to the folder where one runs
// hands over to that run, not to a folder of the link's name.
TEST_F(HandOverTest, AStartThroughALinkToTheFolderHandsOverToItsRun) {
  const std::filesystem::path link = Dir() / "again";
  std::filesystem::create_directory_symlink(Dir(), link);
  std::filesystem::current_path(link);
  ui::headless::Options options;
  options.runningKeys = {KeyOf(Dir())};
  Start(options);
  EXPECT_TRUE(P().Ended());
  EXPECT_EQ(P().HandedOverTo(), options.runningKeys);
  EXPECT_TRUE(P().HeldKeys().empty());
}

struct KeyCase {
  const char* identity;
  const char* key;
};

// Fixed across builds and platforms; folders that differ in any way, case included (a Windows
// identity comes in capitals already), differ.
TEST(InstanceKey, IsAFixedNameFromTheFolderAlone) {
  const KeyCase cases[] = {
      {"", "MorvaneSticker-cbf29ce484222325"},
      {"/home/ann/sticker", ""},
      {"/home/ann/Sticker", ""},
      {"/home/ann/sticker/", ""},
      {"C:\\USERS\\ANN\\STICKER", ""},
  };
  std::vector<std::string> keys;
  for (const KeyCase& c : cases) {
    const std::string key = core::InstanceKey(c.identity);
    if (*c.key != '\0') {
      EXPECT_EQ(key, c.key);
    }
    EXPECT_EQ(key.size(), 31u) << c.identity;
    EXPECT_EQ(key.find_first_not_of("MorvaneSticker-0123456789abcdef"), std::string::npos);
    EXPECT_EQ(key, core::InstanceKey(c.identity));
    for (const std::string& other : keys) EXPECT_NE(key, other) << c.identity;
    keys.push_back(key);
  }
}

}  // namespace
}  // namespace behaviour_test
