// Opening an address with the desktop's opener: xdg-open started directly with the address as its
// one argument (no shell, so blanks, quotes, ';' and '&' stay part of it), and every child reaped
// once it ends, so none is left behind however long the program runs.
#pragma once

#include <sys/types.h>

#include <string_view>
#include <vector>

namespace ui::fltk {

class Opener {
 public:
  Opener() = default;
  Opener(const Opener&) = delete;
  Opener& operator=(const Opener&) = delete;
  ~Opener();

  // Starts the opener on `target`. A launch that fails (no opener, no process) changes nothing;
  // the opener's exit status is not used.
  void Open(std::string_view target);

  // The children started and not yet reaped.
  std::size_t Running() const { return children_.size(); }

 private:
  // Reaps every child that has ended; polls again while any runs. No SIGCHLD handler is involved,
  // so a disposition inherited from the parent (even SIG_IGN) does no harm.
  void Reap();
  static void OnPoll(void* self);

  std::vector<pid_t> children_;
};

}  // namespace ui::fltk
