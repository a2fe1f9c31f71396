// The Windows program's exceptions with its own record of those in hand (exception_globals.cpp),
// built as the program is: thrown through frames, caught by type, nested, rethrown, counted while
// a destructor runs during the unwinding, and carried across in an exception_ptr. Run under
// Wine; says what failed on its error output and ends with status 1, else status 0.
#include <cstdio>
#include <exception>

namespace {

struct Thrown {
  int value;
};

int failures = 0;

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "exceptions_probe: %s\n", what);
  ++failures;
}

int Deep(int frames) {
  if (frames == 0) throw Thrown{42};
  return Deep(frames - 1) + 1;
}

struct CountsOnUnwinding {
  int& seen;
  ~CountsOnUnwinding() { seen = std::uncaught_exceptions(); }
};

}  // namespace

int main() {
  try {
    Deep(10);
    Check(false, "no exception came out of ten frames");
  } catch (const Thrown& thrown) {
    Check(thrown.value == 42, "the exception out of ten frames lost its value");
  }

  int outerAfterRethrow = 0;
  try {
    try {
      throw Thrown{1};
    } catch (const Thrown&) {
      Check(std::uncaught_exceptions() == 0, "a caught exception still counts as uncaught");
      try {
        throw Thrown{2};
      } catch (const Thrown& inner) {
        Check(inner.value == 2, "the nested exception lost its value");
      }
      throw;  // the outer one again, not the nested one
    }
  } catch (const Thrown& thrown) {
    outerAfterRethrow = thrown.value;
  }
  Check(outerAfterRethrow == 1, "a rethrow after a nested exception threw the wrong one");

  int seen = -1;
  try {
    CountsOnUnwinding counts{seen};
    throw Thrown{3};
  } catch (const Thrown&) {
  }
  Check(seen == 1, "a destructor during the unwinding did not see one uncaught exception");
  Check(std::uncaught_exceptions() == 0, "the count of uncaught exceptions did not come back");

  std::exception_ptr kept;
  try {
    throw Thrown{4};
  } catch (...) {
    kept = std::current_exception();
  }
  try {
    std::rethrow_exception(kept);
  } catch (const Thrown& thrown) {
    Check(thrown.value == 4, "an exception kept and thrown again lost its value");
  }
  Check(std::current_exception() == nullptr, "an exception is still in hand after all");
  return failures == 0 ? 0 : 1;
}
