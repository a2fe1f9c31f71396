// The counting replacements of the global operator new and delete: malloc and free underneath,
// one relaxed increment for an allocation on a marked thread while counting is on.
#include "perf/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace perf_test {
namespace {

// One switch for all threads, whereas tCounted below belongs to each thread separately and starts
// false, so a new thread is not counted until it marks itself.
std::atomic<bool> gCounting{false};
std::atomic<std::size_t> gAllocations{0};
thread_local bool tCounted = false;

// Runs inside operator new, so it must not allocate, or it would call itself again. Relaxed order
// is enough because the counter guards no other data.
void Note() {
  if (tCounted && gCounting.load(std::memory_order_relaxed)) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
  }
}

// Returns null on failure so that the throwing and the nothrow operators can share it. A size of 0
// becomes 1 because malloc(0) may return null, which OrThrow would take for exhausted memory.
void* Allocate(std::size_t size) noexcept {
  Note();
  return std::malloc(size == 0 ? 1 : size);
}

// With alignment 16, a size of 20 is rounded to (20 + 15) / 16 * 16 = 32. A size of 0 stays 0
// after rounding and is raised to one full alignment unit.
void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
  Note();
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + align - 1) / align * align;
  return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

void* OrThrow(void* memory) {
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

// Nothing here takes the mark back; it lasts until the thread ends.
void CountThisThread() {
  tCounted = true;
}

// The count is cleared before the switch goes on; the other way round, an allocation made in
// between would be lost.
void StartCounting() {
  gAllocations.store(0);
  gCounting.store(true);
}

// The result is exact when the marked threads are idle at this point, since one that has already
// passed the check in Note may still add to the count.
std::size_t StopCounting() {
  gCounting.store(false);
  return gAllocations.load();
}

}  // namespace perf_test

using perf_test::Allocate;
using perf_test::AllocateAligned;
using perf_test::OrThrow;

void* operator new(std::size_t size) {
  return OrThrow(Allocate(size));
}
void* operator new[](std::size_t size) {
  return OrThrow(Allocate(size));
}
// The nothrow forms hand the null on to the caller instead of going through OrThrow.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return OrThrow(AllocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return OrThrow(AllocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}

// Every form of delete ends in free, which releases memory from both malloc and aligned_alloc; the
// size and alignment arguments are therefore not needed. Releases are not counted.
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
// The nothrow forms of delete are called by the language when a constructor throws after a nothrow
// new.
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
