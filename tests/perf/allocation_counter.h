// Counts the heap allocations that marked threads make through the global operator new while
// counting is on. Linking allocation_counter.cpp replaces the library's operators for the whole
// executable.
#pragma once

#include <cstddef>

namespace perf_test {

// Marks the calling thread: its allocations count from now on, whenever counting is on.
void CountThisThread();
// Starts counting from zero.
void StartCounting();
// Stops counting; returns the allocations made by marked threads since StartCounting.
std::size_t StopCounting();

}  // namespace perf_test
