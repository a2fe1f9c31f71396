// Long runs of the whole program on the headless backend's virtual clock: weeks of sticker
// refreshes checked at every tick against a wall clock kept here by its own arithmetic, through
// month and year ends, a leap day, both daylight-saving changes of Europe/Berlin and the
// target's midnight; the clock stepped back and forward between two ticks; and a thousand
// openings of the options dialog and of the about box with the memory and the windows flat.
// The test command runs a short variant; `--full` (scripts/soak.sh) runs the whole soak.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "program/main_sub.h"
#include "program/state.h"
#include "support/temp_dir.h"
#include "ui/backend.h"
#include "ui/headless/driver.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool gFull = false;  // --full: the whole soak

// --- the oracle's calendar and clock ----------------------------------------------------------

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::int64_t kMsPerHour = 3'600'000;

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days since 1899-12-30, counted year by year and month by month.
std::int64_t SerialOf(int year, int month, int day) {
  std::int64_t serial = 1;  // 1899-12-31
  for (int y = 1900; y < year; ++y) serial += IsLeap(y) ? 366 : 365;
  for (int m = 1; m < month; ++m) serial += DaysInMonth(year, m);
  return serial + day;
}

// The local wall clock, carried forward and back by hand: a date, its day number and the
// milliseconds since midnight.
struct Wall {
  int year, month, day;
  std::int64_t serial;
  std::int64_t ms;

  static Wall At(int year, int month, int day, std::int64_t ms = 0) {
    return {year, month, day, SerialOf(year, month, day), ms};
  }

  void Add(std::int64_t delta) {
    ms += delta;
    while (ms >= kMsPerDay) {
      ms -= kMsPerDay;
      ++serial;
      if (++day > DaysInMonth(year, month)) {
        day = 1;
        if (++month > 12) {
          month = 1;
          ++year;
        }
      }
    }
    while (ms < 0) {
      ms += kMsPerDay;
      --serial;
      if (--day < 1) {
        if (--month < 1) {
          month = 12;
          --year;
        }
        day = DaysInMonth(year, month);
      }
    }
  }

  // 1899-12-30 was a Saturday.
  bool Sunday() const { return (serial + 6) % 7 == 0; }
  bool LastSundayOf(int m) const {
    return month == m && Sunday() && day + 7 > DaysInMonth(year, m);
  }

  ui::LocalMoment Moment() const {
    return ui::LocalMoment{std::chrono::local_days{std::chrono::year{1899} / 12 / 30} +
                           std::chrono::days{serial} + std::chrono::milliseconds{ms}};
  }
  std::string Text() const {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02lld:%02lld:%02lld.%03lld", year, month, day,
                  static_cast<long long>(ms / kMsPerHour), static_cast<long long>(ms / 60000 % 60),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
  }
};

// Europe/Berlin: CET, and CEST from 02:00 CET on the last Sunday of March to 03:00 CEST on the
// last Sunday of October. The wall clock jumps an hour forward, and back, there.
class BerlinClock {
 public:
  explicit BerlinClock(Wall start) : wall_(start) { summer_ = SummerAt(start); }

  const Wall& Now() const { return wall_; }
  // Lets `ms` of real time pass; returns the jump of the wall clock on the way (0 for none).
  std::int64_t Pass(std::int64_t ms) {
    Wall next = wall_;
    next.Add(ms);
    std::int64_t jump = 0;
    if (!summer_ && next.LastSundayOf(3) && next.ms >= 2 * kMsPerHour) {
      jump = kMsPerHour;
      summer_ = true;
    } else if (summer_ && next.LastSundayOf(10) && next.ms >= 3 * kMsPerHour) {
      jump = -kMsPerHour;
      summer_ = false;
    }
    next.Add(jump);
    wall_ = next;
    return jump;
  }
  // Puts the clock elsewhere (a resume from sleep); returns the jump.
  std::int64_t Set(Wall to) {
    const std::int64_t jump = (to.serial - wall_.serial) * kMsPerDay + to.ms - wall_.ms;
    wall_ = to;
    summer_ = SummerAt(to);
    return jump;
  }

 private:
  // The day of the month's last Sunday: the Sunday among its last seven days.
  static int LastSunday(int year, int month) {
    const int last = DaysInMonth(year, month);
    return last - static_cast<int>((SerialOf(year, month, last) + 6) % 7);
  }
  // Summer time at `w`; within the hour that the autumn change repeats, the first time round.
  static bool SummerAt(const Wall& w) {
    if (w.month > 3 && w.month < 10) return true;
    if (w.month != 3 && w.month != 10) return false;
    const int sunday = LastSunday(w.year, w.month);
    if (w.month == 3) return w.day > sunday || (w.day == sunday && w.ms >= 2 * kMsPerHour);
    return w.day < sunday || (w.day == sunday && w.ms < 3 * kMsPerHour);
  }

  Wall wall_;
  bool summer_ = false;
};

// The sticker's text at a wall-clock moment for a target day: days, hours, minutes and seconds
// to the target's midnight less a second; all zero from that midnight on.
std::string ExpectedText(const Wall& now, std::int64_t targetSerial) {
  const std::int64_t days = targetSerial - now.serial;
  if (days <= 0) return " 0 Days 0 Hrs 0 Mins 0 Secs";
  const std::int64_t left = (kMsPerDay - 1000 - now.ms / 1000 * 1000) / 1000;
  return std::to_string(days - 1) + " Days " + std::to_string(left / 3600) + " Hrs " +
         std::to_string(left / 60 % 60) + " Mins " + std::to_string(left % 60) + " Secs ";
}

// --- memory and windows ---------------------------------------------------------------------

std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// No block is unreachable; always true without LeakSanitizer.
bool NoLeaks() {
#if defined(__SANITIZE_ADDRESS__)
  return __lsan_do_recoverable_leak_check() == 0;
#else
  return true;
#endif
}

struct Census {
  std::size_t windows = 0;
  std::size_t controls = 0;
  bool operator==(const Census&) const = default;
};

// Read while the program is idle, between two driver calls.
Census Count() {
  Census census;
  for (const ui::Window* window : ui::LiveWindows()) {
    ++census.windows;
    census.controls += static_cast<std::size_t>(ui::ControlCount(*window));
  }
  return census;
}

void PrintFigure(const std::string& line) {
  std::printf("soak: %s\n", line.c_str());
  std::fflush(stdout);
}

// --- the fixture: one program in a folder of its own -----------------------------------------

class Soak : public testing::Test {
 protected:
  Soak() : oldCwd_(fs::current_path()) {
    fs::current_path(dir_.Path());
    program::ResetProgramState();
  }
  ~Soak() override {
    program_.reset();
    program::ResetProgramState();
    fs::current_path(oldCwd_);
  }

  void WriteSettings(int year, int month, int day, std::int32_t insertAfter,
                     std::uint8_t language) {
    const auto bytes = core::EncodeSettings(
        {static_cast<double>(SerialOf(year, month, day)), insertAfter, language});
    dir_.WriteFile(core::kSettingsFileName, {bytes.begin(), bytes.end()});
  }
  ui::headless::Program& Start(const Wall& at) {
    ui::headless::Options options;
    options.start = at.Moment();
    program_ = std::make_unique<ui::headless::Program>(options);
    program_->Start([] { program::Main(); });
    return *program_;
  }
  std::string StickerText() const {
    return program_->Control("ClockFrm", "MorvaneTxt")
        .value_or(ui::headless::ControlView{})
        .caption;
  }
  void PressStickerButton(int index) {
    ASSERT_TRUE(program_->Click("ClockFrm", "ActImg", index));
    program_->Advance(100ms);
  }

  std::unique_ptr<ui::headless::Program> program_;
  core_test::TempDir dir_;
  fs::path oldCwd_;
};

// --- weeks of ticks -------------------------------------------------------------------------

struct Stretch {
  Wall from;
  std::int64_t hours;  // of ticks from there
};

TEST_F(Soak, TheStickerTextIsRightAtEveryTickForWeeks) {
  // The target's midnight falls in the last stretch; so do a leap day and the spring change.
  constexpr int kTargetYear = 2048, kTargetMonth = 4, kTargetDay = 2;
  const std::int64_t target = SerialOf(kTargetYear, kTargetMonth, kTargetDay);
  const std::vector<Stretch> stretches =
      gFull ? std::vector<Stretch>{
                  {Wall::At(2047, 10, 21, 9 * kMsPerHour + 1'042'500), 13 * 24},  // autumn change
                  {Wall::At(2047, 12, 26, 17'321), 9 * 24},                       // year end
                  {Wall::At(2048, 2, 25, 12 * kMsPerHour + 999), 38 * 24},        // leap day,
                                                                                  // spring, target
              }
            : std::vector<Stretch>{
                  {Wall::At(2047, 10, 27, 1 * kMsPerHour + 30 * 60000 + 500), 3},
                  {Wall::At(2047, 12, 31, 23 * kMsPerHour + 30 * 60000 + 17), 1},
                  {Wall::At(2048, 2, 28, 23 * kMsPerHour + 30 * 60000), 1},
                  {Wall::At(2048, 2, 29, 23 * kMsPerHour + 30 * 60000 + 250), 1},
                  {Wall::At(2048, 3, 29, 1 * kMsPerHour + 30 * 60000 + 999), 1},
                  {Wall::At(2048, 4, 1, 23 * kMsPerHour + 30 * 60000 + 1), 1},
              };

  WriteSettings(kTargetYear, kTargetMonth, kTargetDay, -1, 0);
  BerlinClock clock(stretches[0].from);
  ui::headless::Program& p = Start(clock.Now());
  ASSERT_EQ(StickerText(), ExpectedText(clock.Now(), target));
  p.Advance(950ms);  // the first refresh, and the stacking timer's one tick
  clock.Pass(950);
  p.ClearRecords();
  const std::size_t heapBefore = HeapInUse();
  const Census before = Count();

  std::int64_t ticks = 0, wrong = 0, jumps = 0, zeroTicks = 0;
  for (std::size_t s = 0; s < stretches.size(); ++s) {
    if (s > 0) {
      p.StepClock(std::chrono::milliseconds{clock.Set(stretches[s].from)});
    }
    const std::int64_t count = stretches[s].hours * kMsPerHour / 950;
    for (std::int64_t i = 0; i < count; ++i) {
      if (const std::int64_t jump = clock.Pass(950)) {
        // The wall clock moves at the change of the clocks; the refresh timer does not.
        p.StepClock(std::chrono::milliseconds{jump});
        ++jumps;
      }
      p.Advance(950ms);
      ++ticks;
      const std::string expected = ExpectedText(clock.Now(), target);
      if (expected[0] == ' ') ++zeroTicks;
      const std::string text = StickerText();
      if (text != expected || p.Now() != clock.Now().Moment()) {
        if (++wrong <= 5) {
          ADD_FAILURE() << "at " << clock.Now().Text() << ": \"" << text << "\", expected \""
                        << expected << "\"";
        }
      }
    }
  }
  p.ClearRecords();
  const std::size_t heapAfter = HeapInUse();
  const Census after = Count();

  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(jumps, 2) << "both changes of the clocks were crossed";
  EXPECT_GT(zeroTicks, 0) << "the target's midnight was crossed";
  EXPECT_EQ(after, before);
  EXPECT_LE(heapAfter, heapBefore + 4096);
  EXPECT_TRUE(NoLeaks());
  char days[16];
  std::snprintf(days, sizeof days, "%.2f", static_cast<double>(ticks) * 950 / kMsPerDay);
  PrintFigure(std::to_string(ticks) + " ticks (" + days + " days) checked, " +
              std::to_string(jumps) + " clock changes, heap " + std::to_string(heapBefore) +
              " -> " + std::to_string(heapAfter) + " bytes, " + std::to_string(before.windows) +
              "/" + std::to_string(before.controls) + " -> " + std::to_string(after.windows) + "/" +
              std::to_string(after.controls) + " windows/controls");
}

// --- the clock stepped between two ticks ---------------------------------------------------------

struct StepCase {
  const char* name;
  Wall at;
  std::int64_t step;  // ms, after a few ticks from `at`
};

TEST_F(Soak, TheNextTickIsRightAfterTheClockWasStepped) {
  const std::int64_t target = SerialOf(2048, 3, 10);
  const StepCase cases[] = {
      {"back an hour at noon", Wall::At(2048, 3, 5, 12 * kMsPerHour), -kMsPerHour},
      {"back an hour past midnight", Wall::At(2048, 3, 5, 20 * 60000), -kMsPerHour},
      {"forward a day", Wall::At(2048, 3, 5, 8 * kMsPerHour + 123), kMsPerDay},
      {"forward a day just before midnight", Wall::At(2048, 3, 5, kMsPerDay - 1500), kMsPerDay},
      {"forward a day onto the target", Wall::At(2048, 3, 9, 6 * kMsPerHour), kMsPerDay},
      {"back an hour from the target's first minutes", Wall::At(2048, 3, 10, 10 * 60000),
       -kMsPerHour},
      {"forward ten days past the target", Wall::At(2048, 3, 4, 15 * kMsPerHour), 10 * kMsPerDay},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings(2048, 3, 10, -2, 0);
    Wall wall = c.at;
    ui::headless::Program& p = Start(wall);
    for (int i = 0; i < 3; ++i) {
      p.Advance(950ms);
      wall.Add(950);
    }
    ASSERT_EQ(StickerText(), ExpectedText(wall, target));
    p.StepClock(std::chrono::milliseconds{c.step});
    wall.Add(c.step);
    // No tick comes from the step itself; the next one comes on time and reads the new clock.
    EXPECT_EQ(p.Now(), wall.Moment());
    p.Advance(949ms);
    wall.Add(949);
    EXPECT_NE(StickerText(), ExpectedText(wall, target)) << "a tick came before its time";
    for (int i = 0; i < 3; ++i) {
      p.Advance(i == 0 ? 1ms : 950ms);
      wall.Add(i == 0 ? 1 : 950);
      EXPECT_EQ(StickerText(), ExpectedText(wall, target)) << "at " << wall.Text();
    }
    program_.reset();
    program::ResetProgramState();
  }
}

// --- dialogs opened and closed a thousand times -----------------------------------------------

TEST_F(Soak, AThousandDialogAndAboutBoxCyclesLeaveMemoryAndWindowsFlat) {
  const int cycles = gFull ? 1000 : 100;
  WriteSettings(2049, 6, 1, -1, 1);
  ui::headless::Program& p = Start(Wall::At(2048, 6, 1, 12 * kMsPerHour));

  // One cycle of each: the options dialog opened, a date chosen, applied; the about box opened
  // and closed with Escape.
  auto cycle = [&](int n) {
    PressStickerButton(1);
    ASSERT_TRUE(p.Window("OptFrm").value_or(ui::headless::WindowView{}).modal);
    ASSERT_TRUE(p.Choose("OptFrm", "DayTxt", n % 28));
    ASSERT_TRUE(p.Choose("OptFrm", "MonTxt", n % 12));
    ASSERT_TRUE(p.Choose("OptFrm", "YearTxt", 20 + n % 31));
    ASSERT_TRUE(p.ChooseOption("OptFrm", "LangOpt", n % 2));
    ASSERT_TRUE(p.PressKey(ui::Key::Return));
    ASSERT_FALSE(p.Exists("OptFrm"));
    PressStickerButton(3);
    ASSERT_TRUE(p.Window("AboutFrm").value_or(ui::headless::WindowView{}).shown);
    ASSERT_TRUE(p.PressKey(ui::Key::Escape));
    p.Advance(200ms);
    ASSERT_FALSE(p.Exists("AboutFrm"));
  };
  // The first cycles make what lives for the whole run (the windows' first creation, the
  // language's texts); from then on nothing may grow.
  for (int n = 0; n < 4; ++n) cycle(n);
  p.ClearRecords();
  const std::size_t heapBefore = HeapInUse();
  const Census before = Count();
  for (int n = 0; n < cycles; ++n) {
    cycle(n);
    if (HasFatalFailure()) return;
  }
  p.ClearRecords();
  const std::size_t heapAfter = HeapInUse();
  const Census after = Count();

  const int last = cycles - 1;
  const auto bytes = core::EncodeSettings(
      {static_cast<double>(SerialOf(2020 + last % 31, last % 12 + 1, last % 28 + 1)), -1,
       static_cast<std::uint8_t>(last % 2)});
  EXPECT_EQ(dir_.ReadFile(core::kSettingsFileName),
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(after, before);
  EXPECT_LE(heapAfter, heapBefore + 4096);
  EXPECT_TRUE(NoLeaks());
  PrintFigure(std::to_string(cycles) + " options and " + std::to_string(cycles) +
              " about-box cycles, heap " + std::to_string(heapBefore) + " -> " +
              std::to_string(heapAfter) + " bytes, " + std::to_string(before.windows) + "/" +
              std::to_string(before.controls) + " -> " + std::to_string(after.windows) + "/" +
              std::to_string(after.controls) + " windows/controls");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--full") gFull = true;
  }
  return RUN_ALL_TESTS();
}
