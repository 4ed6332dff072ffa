#pragma once
// Running a piece of a test in a child process, also as an ordinary user. A test run as root
// switches the child to an unprivileged user, member of its own group and of a shared group; a
// test run by an ordinary user runs the child as that user. None of these ids needs to exist in
// the user database. Cases that need files of another owner or group can be set up only as root
// (running_as_root); a test skips them, saying so, otherwise.
#include <cerrno>
#include <functional>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace unprivileged {

constexpr uid_t user_id = 4101;
constexpr gid_t user_group = 4101;
constexpr gid_t shared_group = 4102;
constexpr uid_t other_id = 4103;
constexpr gid_t other_group = 4103;

inline bool running_as_root() { return ::geteuid() == 0; }

// The outcome of body() in a child process: 0 when it returned true, 1 when false, or 128 + the
// signal that ended it. A body that blocks is ended by the alarm, so a write that waits fails
// the test instead of hanging it.
inline int in_child(const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(60);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Switches this process to the unprivileged user when run as root; false when that fails.
inline bool become_user() {
  if (!running_as_root()) return true;
  const gid_t groups[] = {user_group, shared_group};
  return ::setgroups(2, groups) == 0 && ::setgid(user_group) == 0 && ::setuid(user_id) == 0;
}

// in_child, as the unprivileged user when run as root (exit status 2 when the switch fails).
inline int as_user(const std::function<bool()>& body) {
  return in_child([&] {
    if (!become_user()) ::_exit(2);
    return body();
  });
}

}  // namespace unprivileged
