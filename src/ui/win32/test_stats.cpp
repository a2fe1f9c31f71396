// The test build's counts and its faster timers.
#include "ui/win32/test_stats.h"

#if defined(MORVANE_TEST_BUILD)

#include <cstdio>
#include <cstdlib>

namespace ui::win32 {
namespace {

// Counts GDI handles, timer ticks and window closes, writes the totals to a text file, and
// shortens timer intervals by a divisor from the environment.
long gGdiObjects = 0;
unsigned long gTicks = 0;
unsigned long gCloses = 0;

void Write() {
  if (std::FILE* file = std::fopen("morvane-test-stats.txt.new", "wb")) {
    std::fprintf(file, "ticks %lu\ncloses %lu\ngdi %ld\n", gTicks, gCloses, gGdiObjects);
    std::fclose(file);
    // On Windows rename fails when the target exists, so the old file goes first.
    std::remove("morvane-test-stats.txt");
    std::rename("morvane-test-stats.txt.new", "morvane-test-stats.txt");
  }
}

}  // namespace

void GdiMade(const void* handle) {
  if (handle != nullptr) ++gGdiObjects;
}

void GdiFreed() {
  --gGdiObjects;
}

void TimerTicked() {
  if (++gTicks % 500 == 0) Write();
}

void WindowClosed() {
  ++gCloses;
  Write();
}

unsigned TimerInterval(int designInterval) {
  // Read once; a missing, non-numeric, zero or negative value counts as 1.
  static const long divisor = [] {
    const char* text = std::getenv("MORVANE_TIMER_DIVISOR");
    long value = text != nullptr ? std::strtol(text, nullptr, 10) : 1;
    return value > 0 ? value : 1;
  }();
  // An interval of 50 with a divisor of 100 divides to 0 and is raised to 1.
  long interval = designInterval / divisor;
  return interval > 0 ? static_cast<unsigned>(interval) : 1u;
}

}  // namespace ui::win32

#endif
