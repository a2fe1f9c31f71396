// Opening an address with the desktop's opener: xdg-open started directly with the address as its
// one argument (no shell, so blanks, quotes, ';' and '&' stay part of it), and every child reaped
// once it ends, so none is left behind however long the program runs. The toolkit's loop calls
// Reap every kReapSeconds while Reap says a child still runs.
#pragma once

#include <sys/types.h>

#include <string_view>
#include <vector>

namespace ui::linux {

class Opener {
 public:
  static constexpr double kReapSeconds = 0.5;

  Opener() = default;
  Opener(const Opener&) = delete;
  Opener& operator=(const Opener&) = delete;

  // Starts the opener on `target`; true when a child runs now, to be reaped. A launch that fails
  // (no opener, no process) changes nothing; the opener's exit status is not used.
  bool Open(std::string_view target);

  // Reaps every child that has ended; true while any still runs. No SIGCHLD handler is involved,
  // so a disposition inherited from the parent (even SIG_IGN) does no harm.
  bool Reap();

  // The children started and not yet reaped.
  std::size_t Running() const { return children_.size(); }

 private:
  std::vector<pid_t> children_;
};

}  // namespace ui::linux
