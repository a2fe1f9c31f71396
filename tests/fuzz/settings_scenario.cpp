// The fuzzed run of the program. Its expectations are computed here from the raw bytes, by
// arithmetic of its own rather than the program's calendar code.
#include "fuzz/settings_scenario.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "core/settings.h"
#include "program/main_sub.h"
#include "program/state.h"
#include "ui/headless/driver.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The clock starts at 12:00:00 on 2025-05-01, day 45778 after 1899-12-30.
constexpr std::int64_t kToday = 45778;
// Day numbers count from 1899-12-30 as day 0, so dates before it are negative. Both limits are
// inclusive.
constexpr std::int64_t kFirstDay = -693593;  // 0001-01-01
constexpr std::int64_t kLastDay = 2958465;   // 9999-12-31
// A local time with no zone attached, so the expected texts do not depend on the machine's time
// zone.
const ui::LocalMoment kStart{std::chrono::local_days{std::chrono::year{2025} / 5 / 1} + 12h};

struct Words {
  const char *day, *hour, *minute, *second;
};
constexpr Words kEnglish{"Days", "Hrs", "Mins", "Secs"};
constexpr Words kGerman{"Tage", "Std", "Min", "Sek"};

// Month and day count from 1, unlike the dialog's list indexes, which count from 0.
struct Civil {
  int year, month, day;
};

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The calendar date of a day count from 1899-12-30, year by year and month by month.
Civil CivilOf(std::int64_t serial) {
  // Needs a serial from kFirstDay up, as DayOf ensures. For 45778, 739371 days are left here;
  // taking off the years 1 to 2024 leaves 120, January to April use those up, and the result is
  // 2025-05-01.
  std::int64_t left = serial - kFirstDay;  // days after 0001-01-01
  int year = 1;
  while (left >= (IsLeap(year) ? 366 : 365)) left -= IsLeap(year++) ? 366 : 365;
  int month = 1;
  while (left >= DaysInMonth(year, month)) left -= DaysInMonth(year, month++);
  return {year, month, static_cast<int>(left) + 1};
}

// The inverse of CivilOf: whole years, then whole months, then the days before the date, so {2025,
// 5, 1} gives 45778.
std::int64_t SerialOf(Civil date) {
  std::int64_t serial = kFirstDay;
  for (int y = 1; y < date.year; ++y) serial += IsLeap(y) ? 366 : 365;
  for (int m = 1; m < date.month; ++m) serial += DaysInMonth(date.year, m);
  return serial + date.day - 1;
}

// The day a stored value names, when it names one between years 1 and 9999.
std::optional<std::int64_t> DayOf(double value) {
  // Written as a negated range so that NaN, which fails both comparisons, is turned away too. The
  // upper bound is the day after kLastDay, which lets in times during 9999-12-31. The check must
  // come before the cast, which is undefined for values out of range.
  if (!(value >= static_cast<double>(kFirstDay) && value < static_cast<double>(kLastDay + 1))) {
    return std::nullopt;
  }
  // Rounds down, not towards zero: -1.5 belongs to day -2.
  return static_cast<std::int64_t>(std::floor(value));
}

std::string ExpectedText(std::int64_t today, int secondOfDay, double target, const Words& w) {
  const std::optional<std::int64_t> day = DayOf(target);
  // Today counts as reached, like a past day or a value that names none. This text starts with a
  // space and ends without one; the running countdown does the reverse.
  if (!day || *day - today <= 0) {
    return std::string(" 0 ") + w.day + " 0 " + w.hour + " 0 " + w.minute + " 0 " + w.second;
  }
  // At 12:00:00 (second 43200) 43199 seconds are left, so a target two days ahead reads "1 Days 11
  // Hrs 59 Mins 59 Secs ".
  const int left = 86399 - secondOfDay;  // a second less than truly left
  return std::to_string(*day - today - 1) + " " + w.day + " " + std::to_string(left / 3600) + " " +
         w.hour + " " + std::to_string(left / 60 % 60) + " " + w.minute + " " +
         std::to_string(left % 60) + " " + w.second + " ";
}

// Needs at least 13 bytes; Go calls it only once the length is known to fit. Both numbers are
// little-endian, hence the loops from the highest byte down.
core::SettingsRecord RecordOf(std::span<const std::uint8_t> bytes) {
  std::uint64_t date = 0;
  for (int i = 7; i >= 0; --i) date = date << 8 | bytes[static_cast<std::size_t>(i)];
  std::uint32_t insertAfter = 0;
  for (int i = 11; i >= 8; --i) insertAfter = insertAfter << 8 | bytes[static_cast<std::size_t>(i)];
  return {std::bit_cast<double>(date), static_cast<std::int32_t>(insertAfter), bytes[12]};
}

// The inverse of RecordOf, byte for byte: an insertAfter of -2 becomes FE FF FF FF.
Bytes BytesOf(double date, std::int32_t insertAfter, std::uint8_t language) {
  Bytes bytes(13);
  const auto bits = std::bit_cast<std::uint64_t>(date);
  for (int i = 0; i < 8; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
  const auto stacking = static_cast<std::uint32_t>(insertAfter);
  for (int i = 0; i < 4; ++i) {
    bytes[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(stacking >> (8 * i));
  }
  bytes[12] = language;
  return bytes;
}

// No value means the file could not be opened; an empty file gives an empty vector, so the two
// stay apart.
std::optional<Bytes> FileBytes() {
  std::ifstream in("Quelbin.dat", std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compares the dates as bits, because a fuzzed date may be NaN, which is unequal to itself, and
// because 0.0 and -0.0 would otherwise pass as the same.
bool SameBits(const core::SettingsRecord& a, const core::SettingsRecord& b) {
  return std::bit_cast<std::uint64_t>(a.TargetDate) == std::bit_cast<std::uint64_t>(b.TargetDate) &&
         a.InsertAfter == b.InsertAfter && a.Language == b.Language;
}

class Run {
 public:
  explicit Run(std::span<const std::uint8_t> file) : file_(file.begin(), file.end()) {}

  std::optional<std::string> Go();

 private:
  // Go returns a text for a failure and no value for success.
  std::optional<std::string> Fail(const std::string& what) { return what; }
  std::string Caption(std::string_view window, std::string_view control, int index = -1) {
    auto view = p_->Control(window, control, index);
    return view ? view->caption : "<no control>";
  }
  int ListIndex(std::string_view control) {
    auto view = p_->Control("OptFrm", control);
    // -2 marks a missing control, so it cannot pass for -1, a list with nothing selected.
    return view ? view->listIndex : -2;
  }
  int Value(std::string_view control, int index = -1) {
    auto view = p_->Control("OptFrm", control, index);
    return view ? view->value : -2;
  }
  bool Modal() {
    auto view = p_->Window("OptFrm");
    return view && view->shown && view->modal;
  }
  // The second of the day of the sticker's latest refresh: at its creation, then every 950 ms.
  int SecondOfLastRefresh() {
    const auto ms = (p_->Now() - kStart).count();
    // 43200 is the starting noon. The integer divisions step back to the latest multiple of 950
    // ms, then drop the part second: 1050 ms gives 950 ms, still second 43200.
    return 43200 + static_cast<int>(ms / 950 * 950 / 1000);
  }

  Bytes file_;
  // Null until Go creates it; the helpers above need it set.
  std::unique_ptr<ui::headless::Program> p_;
};

std::optional<std::string> Run::Go() {
  std::error_code ignored;
  fs::remove("Quelbin.dat", ignored);
  // A new file of an earlier run's save, should one have stayed.
  for (const auto& entry : fs::directory_iterator(".")) {
    if (core::IsNewFileName("Quelbin.dat", entry.path().filename().string())) {
      fs::remove(entry.path(), ignored);
    }
  }
  {
    // The enclosing block closes the stream, which flushes the bytes before the program starts.
    std::ofstream out("Quelbin.dat", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file_.data()),
              static_cast<std::streamsize>(file_.size()));
    if (!out) return Fail("cannot write the settings file");
  }

  // This state outlives a Run, and an earlier run that returned a failure leaves it unreset.
  program::ResetProgramState();
  ui::headless::Options options;
  options.start = kStart;
  p_ = std::make_unique<ui::headless::Program>(options);
  p_->Start([] { program::Main(); });

  // Start-up: a 13-byte file is taken as it is and kept; any other length is deleted.
  const bool valid = file_.size() == core::kSettingsFileSize;
  core::SettingsRecord expected{static_cast<double>(kToday), -1, 0};
  if (valid) expected = RecordOf(file_);
  if (p_->MessageBoxOpen())
    return Fail("start-up showed a message: " + p_->MessageBoxes()[0].prompt);
  // The dialog must be open by itself exactly when the file was not valid, so equal values are the
  // failure.
  if (Modal() == valid) return Fail(valid ? "a good file made a first start" : "no first start");
  if (!SameBits(program::Settings, expected)) return Fail("start-up settings differ from the file");
  if (FileBytes() != (valid ? std::optional<Bytes>(file_) : std::nullopt)) {
    return Fail("start-up changed the folder");
  }

  const Words& words = expected.Language == 1 ? kGerman : kEnglish;
  const std::string first = Caption("ClockFrm", "MorvaneTxt");
  if (first != ExpectedText(kToday, SecondOfLastRefresh(), expected.TargetDate, words)) {
    return Fail("first text \"" + first + "\"");
  }

  // The dialog's load: the stored language's button (English for a code of none), the check box
  // for -1 only, and the date's lists where the date and its year have items.
  if (valid) {
    if (!p_->Click("ClockFrm", "ActImg", 1)) return Fail("options button not clickable");
    p_->Advance(100ms);
    if (!Modal()) return Fail("the options button opened no dialog");
  }
  const int language = expected.Language < 2 ? expected.Language : 0;
  if (Value("LangOpt", language) != 1) return Fail("wrong language button");
  const int ticked = expected.InsertAfter == core::kHwndTopmost ? 1 : 0;
  if (Value("OnTopChk") != ticked) return Fail("wrong check box");
  const std::optional<std::int64_t> day = DayOf(expected.TargetDate);
  std::optional<Civil> shown;
  if (day) shown = CivilOf(*day);
  const bool yearListed = shown && shown->year >= 2000 && shown->year <= 2050;
  // Each list is judged alone: 1999-12-31 selects day 30 and month 11 but leaves the year at -1.
  if (ListIndex("DayTxt") != (shown ? shown->day - 1 : -1) ||
      ListIndex("MonTxt") != (shown ? shown->month - 1 : -1) ||
      ListIndex("YearTxt") != (yearListed ? shown->year - 2000 : -1)) {
    return Fail("the lists do not show the stored date");
  }

  // Apply: what the lists show, or after the refusal a date the user picks.
  std::int64_t applied = 0;
  if (!p_->PressKey(ui::Key::Return)) return Fail("Enter not taken");
  if (yearListed) {
    // Any time of day in the stored date is lost here: 45780.75 is applied as 45780.
    applied = SerialOf(*shown);
  } else {
    if (!p_->MessageBoxOpen() || p_->MessageBoxes().back().prompt != "Invalid Date Detected !") {
      return Fail("a date the lists cannot show was not refused");
    }
    p_->DismissMessageBox();
    if (!Modal()) return Fail("the refusal closed the dialog");
    // Indexes 23, 11 and 25 stand for 24 December 2025, serial 46015.
    if (!p_->Choose("OptFrm", "DayTxt", 23) || !p_->Choose("OptFrm", "MonTxt", 11) ||
        !p_->Choose("OptFrm", "YearTxt", 25) || !p_->PressKey(ui::Key::Return)) {
      return Fail("the dialog took no date");
    }
    applied = SerialOf({2025, 12, 24});
  }
  if (p_->Exists("OptFrm")) return Fail("apply left the dialog open");
  // Apply normalises what it stores: any insertAfter other than -1 becomes -2, and a language code
  // of 2 or more becomes 0.
  const Bytes stored =
      BytesOf(static_cast<double>(applied), ticked ? -1 : -2, static_cast<std::uint8_t>(language));
  if (FileBytes() != stored) return Fail("apply stored other bytes");
  for (const auto& entry : fs::directory_iterator(".")) {
    if (entry.path().filename() != "Quelbin.dat") return Fail("apply left its new file");
  }

  // One full refresh period, so the sticker has redrawn with the applied date.
  p_->Advance(950ms);
  const std::string next = Caption("ClockFrm", "MorvaneTxt");
  if (next != ExpectedText(kToday, SecondOfLastRefresh(), static_cast<double>(applied), words)) {
    return Fail("text after apply \"" + next + "\"");
  }
  // The program goes before its state is reset; the handlers below keep that order, since
  // unwinding destroys the Run first.
  p_.reset();
  program::ResetProgramState();
  return std::nullopt;
}

}  // namespace

// Takes input of any length. It deletes and rewrites Quelbin.dat in the current folder, so callers
// must first switch to a folder that holds nothing else.
std::optional<std::string> RunSettingsScenario(std::span<const std::uint8_t> file) {
  try {
    Run run(file);
    return run.Go();
  } catch (const std::exception& e) {
    program::ResetProgramState();
    return std::string("exception: ") + e.what();
  } catch (...) {
    program::ResetProgramState();
    return std::string("exception");
  }
}

}  // namespace fuzz
