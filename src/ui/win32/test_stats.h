// Test builds (morvane-sticker-test.exe) count what the soak needs to see from outside: the GDI
// objects the backend makes and frees, which the system's own count does not give everywhere
// (Wine answers 0), and the timer ticks. They write the figures to "morvane-test-stats.txt" in the
// working directory whenever a window closes and every 500 ticks. They also run every timer faster
// by the factor in MORVANE_TIMER_DIVISOR, so that a soak of many ticks takes minutes. The program
// proper does none of this.
#pragma once

namespace ui::win32 {

#if defined(MORVANE_TEST_BUILD)
void GdiMade(const void* handle);  // counts a handle the system gave; null counts nothing
void GdiFreed();
void TimerTicked();
void WindowClosed();
unsigned TimerInterval(int designInterval);
#else
inline void GdiMade(const void*) {}
inline void GdiFreed() {}
inline void TimerTicked() {}
inline void WindowClosed() {}
inline unsigned TimerInterval(int designInterval) {
  return designInterval > 0 ? static_cast<unsigned>(designInterval) : 1u;
}
#endif

}  // namespace ui::win32
