// posix_spawnp of xdg-open with a clean signal state and no inherited descriptors, and the
// children reaped without waiting.
#include "ui/linux/opener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <string>

extern char** environ;

namespace ui::linux {
namespace {

constexpr char kOpener[] = "xdg-open";

}  // namespace

bool Opener::Open(std::string_view target) {
  if (target.empty()) return false;
  std::string program(kOpener);
  std::string argument(target);
  char* argv[] = {program.data(), argument.data(), nullptr};

  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attributes);
    return false;
  }
  // The child starts with default signal handling and nothing blocked, whatever this process
  // inherited or set; it reads nothing, and keeps no descriptor of ours but its output.
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t child = 0;
  const int error = posix_spawnp(&child, kOpener, &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return false;
  children_.push_back(child);
  return Reap();
}

bool Opener::Reap() {
  std::erase_if(children_, [](pid_t child) {
    int status = 0;
    pid_t done = 0;
    do {
      done = waitpid(child, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    // Ended, or already reaped by the system (SIGCHLD ignored): either way it is gone.
    return done == child || (done < 0 && errno == ECHILD);
  });
  return !children_.empty();
}

}  // namespace ui::linux
