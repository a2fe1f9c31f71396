// A steady tick allocates nothing. The whole program runs on the headless backend with a settings
// file and settles; then every heap allocation its thread makes while the virtual clock advances
// over several refreshes is counted. On that thread meanwhile run only the sticker's timers and
// the headless backend's dispatch of them; the driver's own thread is not counted.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "perf/allocation_counter.h"
#include "program/main_sub.h"
#include "support/behaviour_fixture.h"
#include "ui/headless/driver.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using behaviour_test::At;
using behaviour_test::Record;

constexpr milliseconds kRefresh{950};
constexpr int kTicks = 20;

class SteadyTickTest : public behaviour_test::ProgramTest {
 protected:
  // The program is this fixture's own, so that its thread can be marked; it ends before the
  // base class clears the program state.
  ~SteadyTickTest() override { program_.reset(); }

  // Starts the program at `start` with the target date stored, and lets it settle: the stacking
  // timer has run and the sticker has refreshed a few times.
  void StartSettled(ui::LocalMoment start, year_month_day target) {
    WriteSettings(Record(target, -1, 0));
    ui::headless::Options options;
    options.start = start;
    program_ = std::make_unique<ui::headless::Program>(options);
    program_->Start([] {
      perf_test::CountThisThread();
      program::Main();
    });
    program_->Advance(3 * kRefresh);
  }

  std::size_t AllocationsWhileAdvancing(milliseconds span) {
    perf_test::StartCounting();
    program_->Advance(span);
    return perf_test::StopCounting();
  }

  std::string Sticker() const {
    std::optional<ui::headless::ControlView> text = program_->Control("ClockFrm", "MorvaneTxt");
    return text ? text->caption : std::string();
  }

  std::unique_ptr<ui::headless::Program> program_;
};

TEST_F(SteadyTickTest, TicksWithinAMinuteAllocateNothing) {
  StartSettled(At(2024y / 12 / 1, 12h, 0min, 10s), 2025y / 1 / 1);
  const std::string before = Sticker();
  EXPECT_EQ(AllocationsWhileAdvancing(kTicks * kRefresh), 0u);
  EXPECT_NE(Sticker(), before) << "the sticker did not refresh";
}

TEST_F(SteadyTickTest, TicksAcrossMinuteHourAndDayAllocateNothing) {
  // Every number changes, and the day count loses a digit (100 days to 99).
  StartSettled(At(2024y / 3 / 1, 23h, 59min, 45s), 2024y / 6 / 10);
  const std::string before = Sticker();
  EXPECT_EQ(AllocationsWhileAdvancing(kTicks * kRefresh), 0u);
  EXPECT_NE(Sticker(), before) << "the sticker did not refresh";
}

TEST_F(SteadyTickTest, TicksIntoTheTargetDayAllocateNothing) {
  // The countdown ends: the text turns into the all-zero form and stays there.
  StartSettled(At(2024y / 5 / 8, 23h, 59min, 50s), 2024y / 5 / 9);
  const std::string before = Sticker();
  EXPECT_EQ(AllocationsWhileAdvancing(kTicks * kRefresh), 0u);
  EXPECT_NE(Sticker(), before) << "the sticker did not refresh";
}

// The measurement itself: the counter sees the program thread's allocations, and handing the
// turn to the program when no timer is due allocates nothing.
TEST_F(SteadyTickTest, CounterSeesTheProgramThreadOnly) {
  StartSettled(At(2024y / 12 / 1, 12h), 2025y / 1 / 1);
  EXPECT_EQ(AllocationsWhileAdvancing(100ms), 0u);

  ASSERT_TRUE(program_->Click("ClockFrm", "ActImg", 3));  // the about box opens on Action's tick
  EXPECT_GT(AllocationsWhileAdvancing(200ms), 0u);
  ASSERT_TRUE(program_->Window("AboutFrm") && program_->Window("AboutFrm")->shown);

  perf_test::StartCounting();
  const std::string onTestThread(100, 'x');
  EXPECT_EQ(perf_test::StopCounting(), 0u);
  EXPECT_EQ(onTestThread.size(), 100u);
}

}  // namespace
