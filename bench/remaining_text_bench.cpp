// The remaining-time text for a moment that moves on with every call, as the sticker's refresh
// computes it.
#include <benchmark/benchmark.h>

#include "core/date_value.h"
#include "core/remaining_text.h"

namespace {

using namespace std::chrono;

// The target lies over 25 years ahead of the start, so at 950 ms a call it takes about 850 million
// iterations before the moment passes it.
void BM_RemainingText(benchmark::State& state) {
  const core::UnitWords words{"Days", "Hrs", "Mins", "Secs"};
  const core::DateValue target = core::ToDateValue(year{2050} / 1 / 1);
  core::LocalMoment now{local_days{year{2024} / 5 / 9} + hours{14} + minutes{25}};
  for (auto _ : state) {
    std::string text = core::RemainingText(now, target, words);
    benchmark::DoNotOptimize(text);
    // Steps of 950 ms enter a new whole second in 19 of 20 calls, so the input rarely repeats a
    // second.
    now += milliseconds{950};
  }
}
BENCHMARK(BM_RemainingText);

// The target is eight days before the start and the moment only moves away from it, so every
// iteration takes a date already past.
void BM_RemainingTextAllZero(benchmark::State& state) {
  const core::UnitWords words{"Tage", "Std", "Min", "Sek"};
  const core::DateValue target = core::ToDateValue(year{2024} / 5 / 1);
  core::LocalMoment now{local_days{year{2024} / 5 / 9} + hours{14} + minutes{25}};
  for (auto _ : state) {
    std::string text = core::RemainingText(now, target, words);
    benchmark::DoNotOptimize(text);
    now += milliseconds{950};
  }
}
BENCHMARK(BM_RemainingTextAllZero);

}  // namespace
