// The behaviour tests' fixture.
#include "support/behaviour_fixture.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "core/files.h"
#include "core/language.h"
#include "program/main_sub.h"
#include "program/state.h"

namespace behaviour_test {

namespace fs = std::filesystem;

// Gives a test its own directory and its own run of the program. Construction makes the directory,
// moves the process into it and clears the program-wide state; a test may then write a settings
// file, call Start, and read or act on the windows through the helpers. Those helpers dereference
// program_, so they need a Start before them and no Stop in between. The working directory and the
// program state belong to the process, so two fixtures must not be alive in it at once.
ui::LocalMoment At(std::chrono::year_month_day date, std::chrono::hours h, std::chrono::minutes m,
                   std::chrono::seconds s) {
  return std::chrono::local_days{date} + h + m + s;
}

core::SettingsRecord Record(std::chrono::year_month_day target, std::int32_t insertAfter,
                            std::uint8_t language) {
  return {
      .TargetDate = core::ToDateValue(target), .InsertAfter = insertAfter, .Language = language};
}

ProgramTest::ProgramTest() : oldCwd_(fs::current_path()) {
  std::random_device random;
  for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
    fs::path candidate =
        fs::temp_directory_path() / ("morvane-behaviour-" + std::to_string(random()));
    std::error_code ec;
    // create_directory returns false when the name is already taken, so a clash leads to another
    // random name instead of sharing a directory.
    if (fs::create_directory(candidate, ec)) dir_ = candidate;
  }
  if (dir_.empty()) throw std::runtime_error("no temporary directory could be created");
  fs::current_path(dir_);
  program::ResetProgramState();
}

ProgramTest::~ProgramTest() {
  // The program ends while its directory is still there, and the process leaves the directory
  // before it is deleted, as some systems refuse to remove a current directory. The error_code
  // overloads keep failures here from throwing out of the destructor.
  Stop();
  core::SetFilesForTesting(nullptr);
  std::error_code ec;
  fs::current_path(oldCwd_, ec);
  fs::remove_all(dir_, ec);
}

void ProgramTest::WriteSettings(const core::SettingsRecord& record) const {
  auto bytes = core::EncodeSettings(record);
  WriteBytes({bytes.begin(), bytes.end()});
}

void ProgramTest::WriteBytes(const std::vector<std::uint8_t>& bytes) const {
  std::ofstream out(dir_ / core::kSettingsFileName, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write the settings file");
}

bool ProgramTest::SettingsFileExists() const {
  return fs::is_regular_file(dir_ / core::kSettingsFileName);
}

std::vector<std::uint8_t> ProgramTest::SettingsFileBytes() const {
  std::ifstream in(dir_ / core::kSettingsFileName, std::ios::binary);
  // A missing file and an empty one both give no bytes; SettingsFileExists tells them apart.
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ui::headless::Program& ProgramTest::Start(ui::headless::Options options) {
  // The old program must be gone before the new one is built; assigning to program_ alone would
  // construct the second while the first still lived.
  Stop();
  program_ = std::make_unique<ui::headless::Program>(options);
  program_->Start([] { program::Main(); });
  return *program_;
}

ui::headless::Program& ProgramTest::Start(ui::LocalMoment start) {
  ui::headless::Options options;
  options.start = start;
  return Start(options);
}

void ProgramTest::Stop() {
  // Destroying the program first means that whatever its end leaves in the shared state is cleared
  // too.
  program_.reset();
  program::ResetProgramState();
}

ui::headless::WindowView ProgramTest::Win(std::string_view window) const {
  std::optional<ui::headless::WindowView> view = program_->Window(window);
  if (!view) {
    // ADD_FAILURE records the failure without leaving the function, so an empty view is returned
    // and the test runs on.
    ADD_FAILURE() << "no window " << window;
    return {};
  }
  return *view;
}

ui::headless::ControlView ProgramTest::Ctl(std::string_view window, std::string_view control,
                                           int index) const {
  std::optional<ui::headless::ControlView> view = program_->Control(window, control, index);
  if (!view) {
    ADD_FAILURE() << "no control " << window << "." << control << "(" << index << ")";
    return {};
  }
  return *view;
}

std::string ProgramTest::Selected(std::string_view window, std::string_view control) const {
  ui::headless::ControlView list = Ctl(window, control);
  // With three items, indexes 0 to 2 give a text, while -1 or 3 gives the empty string.
  if (list.listIndex < 0 || list.listIndex >= static_cast<int>(list.items.size())) return {};
  return list.items[static_cast<std::size_t>(list.listIndex)];
}

bool ProgramTest::Modal(std::string_view window) const {
  std::optional<ui::headless::WindowView> view = program_->Window(window);
  // A window that doesn't exist counts as not modal and, unlike in Win, fails nothing.
  return view && view->shown && view->modal;
}

void ProgramTest::PressStickerButton(int index) {
  ASSERT_TRUE(program_->Click("ClockFrm", "ActImg", index));
  program_->Advance(100ms);
}

void ProgramTest::ChooseDate(int day, int month, int year) {
  // The lists are chosen by zero-based index, with years counted from 2000: 15 March 2024 picks
  // 14, 2 and 24. A failed ASSERT_TRUE leaves only this helper, not the calling test.
  ASSERT_TRUE(program_->Choose("OptFrm", "DayTxt", day - 1));
  ASSERT_TRUE(program_->Choose("OptFrm", "MonTxt", month - 1));
  ASSERT_TRUE(program_->Choose("OptFrm", "YearTxt", year - 2000));
}

}  // namespace behaviour_test
