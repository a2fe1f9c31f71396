// The system's own file calls behind the seam: what each promises on success, on the entries it
// must refuse, and the reasons it gives.
#include "core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "support/faulty_files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using core::ErrnoError;
using core_test::TempDir;

// GoogleTest builds a new fixture for each test, so each starts with its own folder. The calls on
// files_ return an error or nothing: ASSERT_FALSE means the call worked, and a comparison with
// ErrnoError fails on success as well as on a different error.
class SystemFiles : public testing::Test {
 protected:
  std::string PathOf(const char* name) const { return (dir_.Path() / name).string(); }
  core::Files& files_ = core::SystemFiles();
  TempDir dir_;
};

TEST_F(SystemFiles, ListsNamesAndTellsWhatEachIs) {
  dir_.WriteFile("file", Bytes(7, 1));
  fs::create_directory(dir_.Path() / "folder");
  ASSERT_EQ(::mkfifo(PathOf("pipe").c_str(), 0600), 0) << std::strerror(errno);

  std::vector<std::string> names;
  ASSERT_FALSE(files_.List(dir_.Path().string(), names));
  // The system lists a folder in no fixed order, so the names are sorted before they are compared.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"file", "folder", "pipe"}));

  core::EntryInfo info;
  ASSERT_FALSE(files_.Query(PathOf("file"), info));
  EXPECT_EQ(info.kind, core::EntryKind::File);
  EXPECT_EQ(info.size, 7u);
  EXPECT_FALSE(info.hiddenOrSystem);
  ASSERT_FALSE(files_.Query(PathOf("folder"), info));
  EXPECT_EQ(info.kind, core::EntryKind::Directory);
  // A pipe stands for the entries that are neither file nor folder.
  ASSERT_FALSE(files_.Query(PathOf("pipe"), info));
  EXPECT_EQ(info.kind, core::EntryKind::Other);
  EXPECT_EQ(files_.Query(PathOf("missing"), info), ErrnoError(ENOENT));
  EXPECT_EQ(files_.List(PathOf("missing"), names), ErrnoError(ENOENT));
}

TEST_F(SystemFiles, ReadsUpToTheBufferAndNeverWaitsOnAPipe) {
  dir_.WriteFile("file", {1, 2, 3, 4, 5});
  std::array<std::uint8_t, 3> three{};
  std::size_t count = 0;
  // The size of the buffer is the limit and count tells how much of it was filled: the five-byte
  // file gives 3 bytes to the first array and 5 to the larger one.
  ASSERT_FALSE(files_.Read(PathOf("file"), three, count));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(three, (std::array<std::uint8_t, 3>{1, 2, 3}));
  std::array<std::uint8_t, 13> thirteen{};
  ASSERT_FALSE(files_.Read(PathOf("file"), thirteen, count));
  EXPECT_EQ(count, 5u);

  // Nothing has this pipe open for writing. An ordinary blocking open for reading would wait for a
  // writer, so a regression here shows as a test that hangs; the expected result is success with
  // zero bytes.
  ASSERT_EQ(::mkfifo(PathOf("pipe").c_str(), 0600), 0);
  ASSERT_FALSE(files_.Read(PathOf("pipe"), thirteen, count));
  EXPECT_EQ(count, 0u);

  fs::create_directory(dir_.Path() / "folder");
  EXPECT_EQ(files_.Read(PathOf("folder"), thirteen, count), ErrnoError(EISDIR));
  EXPECT_EQ(files_.Read(PathOf("missing"), thirteen, count), ErrnoError(ENOENT));
}

TEST_F(SystemFiles, CreatesOnlyANewFile) {
  const Bytes bytes{9, 8, 7};
  ASSERT_FALSE(files_.CreateNew(PathOf("new"), bytes, nullptr));
  EXPECT_EQ(dir_.ReadFile("new"), bytes);

  dir_.WriteFile("old", {1});
  // The refusal must come without touching the file, so its content is read back afterwards.
  EXPECT_EQ(files_.CreateNew(PathOf("old"), bytes, nullptr), ErrnoError(EEXIST));
  EXPECT_EQ(dir_.ReadFile("old"), Bytes{1});
  // With the parent folder absent, just the presence of an error is checked, not its code.
  EXPECT_TRUE(files_.CreateNew(PathOf("missing/new"), bytes, nullptr));
}

TEST_F(SystemFiles, TellsModeOwnerNamesAndLinks) {
  core_test::Fill(dir_.Path(), {{"file", core_test::Entry(Bytes(3, 1)).WithMode(0640)},
                                {"second", core_test::Entry(Bytes(3, 1)).SameFileAs("file")},
                                {"read-only", core_test::Entry(Bytes(1, 2)).WithMode(0444)},
                                {"link", core_test::Entry::Link("file")},
                                {"dangling", core_test::Entry::Link("sub/missing")}});
  core::EntryInfo info;
  ASSERT_FALSE(files_.Query(PathOf("file"), info));
  // The mode holds the permission bits alone, without the file type bits that stat keeps in the
  // same number.
  EXPECT_EQ(info.mode, 0640u);
  // "second" is another name of the same file, so the count is two; "read-only" has a single name.
  EXPECT_EQ(info.links, 2u);
  EXPECT_FALSE(info.readOnly);
  EXPECT_TRUE(info.mine);
  EXPECT_EQ(info.owner, ::geteuid());
  ASSERT_FALSE(files_.Query(PathOf("read-only"), info));
  EXPECT_TRUE(info.readOnly);
  EXPECT_EQ(info.links, 1u);

  std::string target;
  // The target comes back as the text stored in the link, relative and unresolved. That is why the
  // dangling link can be read as well.
  ASSERT_FALSE(files_.ReadLink(PathOf("link"), target));
  EXPECT_EQ(target, "file");
  ASSERT_FALSE(files_.ReadLink(PathOf("dangling"), target));
  EXPECT_EQ(target, "sub/missing");
  EXPECT_EQ(files_.ReadLink(PathOf("file"), target), ErrnoError(EINVAL));
  EXPECT_EQ(files_.ReadLink(PathOf("missing"), target), ErrnoError(ENOENT));
}

TEST_F(SystemFiles, NewFileLikeAnotherTakesItsModeAndOwnerAndOverwriteKeepsTheFile) {
  core_test::Fill(dir_.Path(), {{"old", core_test::Entry(Bytes(20, 1)).WithMode(0660)}});
  core::EntryInfo old;
  ASSERT_FALSE(files_.Query(PathOf("old"), old));
  const Bytes bytes{9, 8, 7};
  // Passing the old entry asks for its mode. A create call is subject to the umask: with 022 a
  // request for 0660 yields 0640, so the mode has to be right in spite of it.
  ASSERT_FALSE(files_.CreateNew(PathOf("new"), bytes, &old));
  const auto folder = core_test::Snapshot(dir_.Path());
  EXPECT_EQ(folder.at("new"), core_test::Entry(bytes).WithMode(0660));

  // In place: the same file, cut to the bytes written.
  ASSERT_EQ(::link(PathOf("old").c_str(), PathOf("second").c_str()), 0);
  // The second name shows that the file itself was kept: had a new file been moved over "old",
  // "second" would still hold the 20 old bytes. Bytes left over behind the three new ones would
  // show here too.
  ASSERT_FALSE(files_.Overwrite(PathOf("old"), bytes));
  EXPECT_EQ(core_test::Snapshot(dir_.Path()).at("second"),
            core_test::Entry(bytes).WithMode(0660).SameFileAs("old"));
  EXPECT_EQ(files_.Overwrite(PathOf("missing"), bytes), ErrnoError(ENOENT));
  // MayWrite returns the obstacle, not a yes: no error means that writing is allowed.
  EXPECT_FALSE(files_.MayWrite(PathOf("old")));
  EXPECT_EQ(files_.MayWrite(PathOf("missing")), ErrnoError(ENOENT));
}

TEST_F(SystemFiles, ReplacesInOneStepOrLeavesBothAlone) {
  dir_.WriteFile("old", {1, 1});
  dir_.WriteFile("new", {2, 2, 2});
  // The new file comes first, the one it replaces second. Afterwards the content is found under
  // the old name only.
  ASSERT_FALSE(files_.Replace(PathOf("new"), PathOf("old")));
  EXPECT_EQ(dir_.ReadFile("old"), (Bytes{2, 2, 2}));
  EXPECT_FALSE(fs::exists(dir_.Path() / "new"));

  // A folder in the way keeps its place, and the new file keeps its own.
  dir_.WriteFile("new", {3});
  fs::create_directory(dir_.Path() / "folder");
  const auto error = files_.Replace(PathOf("new"), PathOf("folder"));
  // This has to be an ASSERT, because the next line dereferences the error.
  ASSERT_EQ(error, ErrnoError(EISDIR));
  EXPECT_EQ(core::ReasonOf(*error), std::strerror(EISDIR));
  EXPECT_TRUE(fs::is_directory(dir_.Path() / "folder"));
  EXPECT_EQ(dir_.ReadFile("new"), Bytes{3});

  // A failed replacement must leave the target with its earlier content.
  EXPECT_EQ(files_.Replace(PathOf("missing"), PathOf("old")), ErrnoError(ENOENT));
  EXPECT_EQ(dir_.ReadFile("old"), (Bytes{2, 2, 2}));
}

TEST_F(SystemFiles, RemovesFilesOnlyAndFlushesFolders) {
  dir_.WriteFile("file", {1});
  ASSERT_FALSE(files_.Remove(PathOf("file")));
  EXPECT_FALSE(fs::exists(dir_.Path() / "file"));
  EXPECT_EQ(files_.Remove(PathOf("file")), ErrnoError(ENOENT));
  fs::create_directory(dir_.Path() / "folder");
  // Systems differ in the code they give for unlinking a folder, so any error will do, as long as
  // the folder stays.
  EXPECT_TRUE(files_.Remove(PathOf("folder")));
  EXPECT_TRUE(fs::is_directory(dir_.Path() / "folder"));

  EXPECT_FALSE(files_.FlushDirectory(dir_.Path().string()));
  EXPECT_FALSE(files_.FlushDirectory("."));
  EXPECT_EQ(files_.FlushDirectory(PathOf("missing")), ErrnoError(ENOENT));
}

// The reasons a user reads are the C library's texts, as the standard library gives them, for
// the errors the settings code meets and for codes the system does not know.
TEST(ReasonOf, IsTheLibrarysTextOfTheError) {
  // The expected text is asked of the library at run time, so the test does not depend on the
  // wording of one C library. The last three codes check that a number without an error name still
  // gets the library's answer.
  for (const int code : {ENOENT, EACCES, EEXIST, ENOSPC, EIO, EISDIR, ENOTDIR, ENOTSUP, ENOMEM,
                         EROFS, 0, -1, 4000}) {
    const core::SystemError error = ErrnoError(code);
    EXPECT_EQ(core::ReasonOf(error), std::generic_category().message(code)) << code;
  }
}

}  // namespace
