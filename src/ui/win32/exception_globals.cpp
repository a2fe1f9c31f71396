// The C++ runtime's record of the exceptions being handled, defined by the Windows program
// itself (GCC's library only).
//
// The library keeps that record per thread, in thread-local storage, which the MinGW-w64
// runtime emulates with a lock, a key and an allocation of its own per thread: some 1.5 KB of a
// static executable. The program has one thread (see cmake/small.cmake), which has the one
// record here. The library's two functions that hand it out are all that uses it.
#include <cxxabi.h>

#if defined(__GLIBCXX__)

namespace {

// Room for the library's record: the exceptions caught and not yet finished, and a count of
// those thrown and not yet caught. Twice its size, zeroed like the library's own.
alignas(void*) unsigned char gRecord[4 * sizeof(void*)] = {};

}  // namespace

namespace __cxxabiv1 {

extern "C" __cxa_eh_globals* __cxa_get_globals() noexcept {
  return reinterpret_cast<__cxa_eh_globals*>(gRecord);
}

extern "C" __cxa_eh_globals* __cxa_get_globals_fast() noexcept {
  return reinterpret_cast<__cxa_eh_globals*>(gRecord);
}

}  // namespace __cxxabiv1

#endif
