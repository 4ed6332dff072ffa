#include "kit/file_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <sstream>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "kit/display.h"
#include "kit/mapped_files.h"

namespace kit {

namespace {

// The whole text that content makes; false when content set a failure on its stream.
bool make_text(const std::function<void(std::ostream&)>& content, std::string& text) {
  std::ostringstream out;
  content(out);
  if (out.fail()) return false;
  text = std::move(out).str();
  return true;
}

// Writes every byte of text to the regular file fd; a write that fails is a failure.
bool write_all(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, std::min<std::size_t>(left, 1u << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string directory_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// While alive, SIGPIPE is blocked in this thread; one raised meanwhile by a write to a pipe
// without a reader (the write then fails with EPIPE) is taken away before the mask is restored,
// unless one was pending already.
class sigpipe_held {
 public:
  sigpipe_held() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    was_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_mask_);
  }
  ~sigpipe_held() {
    sigset_t pending;
    sigemptyset(&pending);
    if (!was_pending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const timespec no_wait{};
      while (sigtimedwait(&pipe_, nullptr, &no_wait) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  sigpipe_held(const sigpipe_held&) = delete;
  sigpipe_held& operator=(const sigpipe_held&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_mask_;
  bool was_pending_ = false;
};

// Writes every byte of text to fd, a pipe, device or file whose reader may take it slowly; the
// caller holds SIGPIPE (sigpipe_held). Waits while the reader takes the text, serving the display
// meanwhile; fails when the reader takes nothing for stall_limit, goes away (EPIPE) or the write
// fails. A terminal its user stopped (Ctrl+S) takes nothing until it is started again (Ctrl+Q)
// and holds the writer meanwhile, as it holds any program writing there: the stall limit is for
// pipes and the programs that read them. The descriptor's flags stay as they are: where it
// blocks, each write made once the system reported room is at most PIPE_BUF bytes, which a pipe
// with room takes at once.
bool write_all_waiting(int fd, const std::string& text, std::chrono::milliseconds stall_limit) {
  using clock = std::chrono::steady_clock;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const std::size_t most = (flags & O_NONBLOCK) != 0 ? std::size_t{1} << 30 : PIPE_BUF;
  const bool terminal = ::isatty(fd) == 1;
  const char* p = text.data();
  std::size_t left = text.size();
  auto progress = clock::now();  // when the reader last took something
  while (left > 0) {
    const auto waited = terminal ? clock::duration::zero() : clock::now() - progress;
    if (waited >= stall_limit) return false;
    const auto slice = std::min<clock::duration>(stall_limit - waited, std::chrono::milliseconds(50));
    pollfd room{fd, POLLOUT, 0};
    const int ready = ::poll(&room, 1, int(std::chrono::ceil<std::chrono::milliseconds>(slice).count()));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) {
      serve_display();
      continue;
    }
    if ((room.revents & POLLNVAL) != 0) return false;
    // Room, or an error or hang-up, which the write reports (EPIPE: the reader went away).
    const ssize_t n = ::write(fd, p, std::min(left, most));
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
    progress = clock::now();
  }
  return true;
}

// Follows the symbolic links in the last component of path a hop at a time (a link's text is
// read relative to the link's directory) up to the first name that is no link, or that `stop`
// (when given) is true for; that name goes to reached. False on a loop or an unreadable link. A
// path whose last component does not exist names itself. A link whose text is no path (such as a
// descriptor's link to a pipe) gives a name that does not name the same file: callers check.
bool follow_links(std::string path, const std::function<bool(const std::string&)>& stop, std::string& reached) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if ((stop && stop(path)) || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      reached = path;
      return true;
    }
    std::vector<char> text(PATH_MAX);
    const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= text.size()) return false;
    const std::string link(text.data(), static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : directory_part(path) + link;
  }
  return false;
}

// The name that path has after following the symbolic links in its last component.
bool final_target(const std::string& path, std::string& target) { return follow_links(path, nullptr, target); }

// The program's own standard output or error (1 or 2) when name is its descriptor link in /proc,
// however the folder is reached (/dev/fd, /proc/self, /proc/thread-self, the process number);
// -1 otherwise. Other descriptors may be the loaded terrain or the window connection.
int standard_descriptor_named(const std::string& name) {
  const std::string directory = directory_part(name);
  const std::string last = name.substr(directory.size());
  if (last != "1" && last != "2") return -1;
  std::vector<char> resolved(PATH_MAX + 1);
  if (::realpath(directory.empty() ? "." : directory.c_str(), resolved.data()) == nullptr) return -1;
  const std::string folder = resolved.data();
  const std::string own = "/proc/" + std::to_string(::getpid());
  const std::string task = own + "/task/";
  bool ours = folder == own + "/fd";
  if (!ours && folder.starts_with(task) && folder.ends_with("/fd")) {
    const std::string thread = folder.substr(task.size(), folder.size() - task.size() - 3);
    ours = !thread.empty() && std::all_of(thread.begin(), thread.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  return ours ? last[0] - '0' : -1;
}

// The program's standard output or error when path leads there through links; -1 otherwise.
int own_output_named(const std::string& path) {
  int descriptor = -1;
  std::string reached;
  follow_links(path, [&](const std::string& name) { return (descriptor = standard_descriptor_named(name)) >= 0; },
               reached);
  return descriptor;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when name itself (not through a link) is the regular file st describes.
bool names_file(const std::string& name, const struct stat& st) {
  struct stat here {};
  return ::lstat(name.c_str(), &here) == 0 && S_ISREG(here.st_mode) && same_file(here, st);
}

// Refusals that come from rights over the folder or the file, not from the disk: the old file
// may still be written in place.
bool is_refused_right(int error) { return error == EACCES || error == EPERM; }

// Creates a new temporary file beside target (exclusive, so never an existing file); -1 with
// errno set when none can be made. The kernel applies the umask to mode.
int create_temporary(const std::string& target, mode_t mode, std::string& name) {
  static std::atomic<unsigned> counter{0};
  const std::string directory = directory_part(target);
  // Kept short enough for the temporary name to stay within the file system's name limit.
  const std::string base = target.substr(directory.size()).substr(0, 128);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = directory + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// The names of the extended attributes of a file (list_names: llistxattr or flistxattr bound to
// it); false when they cannot be read. A file system without extended attributes has none.
template <class List>
bool attribute_names(List list_names, std::vector<std::string>& names) {
  names.clear();
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = list_names(nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
    const ssize_t got = list_names(buffer.data(), buffer.size() - 1);
    if (got < 0 && errno == ERANGE) continue;  // an attribute was added meanwhile
    if (got < 0) return false;
    for (const char* p = buffer.data(); p < buffer.data() + got; p += names.back().size() + 1) names.emplace_back(p);
    return true;
  }
  return false;
}

// Gives the new file fd the extended attributes of the file `from` (its access control list
// among them), and takes away any it got that the old file lacks (a folder's default list).
bool copy_attributes(const std::string& from, int fd) {
  std::vector<std::string> old_names, new_names;
  if (!attribute_names([&](char* b, std::size_t n) { return ::llistxattr(from.c_str(), b, n); }, old_names) ||
      !attribute_names([&](char* b, std::size_t n) { return ::flistxattr(fd, b, n); }, new_names))
    return false;
  for (const std::string& name : new_names)
    if (std::find(old_names.begin(), old_names.end(), name) == old_names.end() &&
        ::fremovexattr(fd, name.c_str()) != 0)
      return false;
  for (const std::string& name : old_names) {
    const ssize_t size = ::lgetxattr(from.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return false;
    std::vector<char> value(static_cast<std::size_t>(size) + 1);
    const ssize_t got = ::lgetxattr(from.c_str(), name.c_str(), value.data(), value.size() - 1);
    if (got < 0 || ::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0)
      return false;
  }
  return true;
}

// Gives the new file fd what protects the old file `from` (st): owner and group, extended
// attributes, then the permission bits (last: a change of owner clears the set-id bits, and an
// access control list sets the group bits). False when the new file cannot have all of them.
// Called once the text is written: a write clears the set-id bits and file capabilities.
bool take_protection(const std::string& from, const struct stat& st, int fd) {
  if (::fchown(fd, st.st_uid, st.st_gid) != 0 || !copy_attributes(from, fd) ||
      ::fchmod(fd, st.st_mode & 07777) != 0)
    return false;
  struct stat now {};
  return ::fstat(fd, &now) == 0 && now.st_uid == st.st_uid && now.st_gid == st.st_gid &&
         (now.st_mode & 07777) == (st.st_mode & 07777);
}

enum class outcome { written, failed, not_whole };

// Writes text to a temporary file beside target and renames it over target. old: the file
// replaced (which must be what target names), or nullptr for a new name. not_whole: the old
// file cannot be replaced keeping what protects it, or the folder is not the user's to change;
// the old file is untouched then and no temporary file is left.
outcome replace_through_temporary(const std::string& target, const struct stat* old, const std::string& text) {
  std::string temporary;
  const int fd = create_temporary(target, old != nullptr ? 0600 : 0666, temporary);
  if (fd < 0) return old != nullptr && is_refused_right(errno) ? outcome::not_whole : outcome::failed;
  outcome result = outcome::written;
  if (!write_all(fd, text)) {
    result = outcome::failed;
  } else if (old != nullptr && !take_protection(target, *old, fd)) {
    result = outcome::not_whole;
  } else if (::fsync(fd) != 0) {
    result = outcome::failed;
  }
  if (::close(fd) != 0 && result == outcome::written) result = outcome::failed;
  if (result == outcome::written && ::rename(temporary.c_str(), target.c_str()) != 0)
    result = old != nullptr && is_refused_right(errno) ? outcome::not_whole : outcome::failed;
  if (result != outcome::written) ::unlink(temporary.c_str());
  return result;
}

// Empties the existing regular file path (st) and writes text into it; refused when the file
// changed meanwhile or the program holds it mapped. Emptying and writing clear the set-id bits
// of a file unless the writer may keep them; its owner gives them back, another user cannot.
bool write_in_place(const std::string& path, const struct stat& st, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat now {};
  bool ok = ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && same_file(now, st) &&
            !is_mapped_file(now.st_dev, now.st_ino);
  ok = ok && ::ftruncate(fd, 0) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
  struct stat written {};
  if (ok && ::fstat(fd, &written) == 0 && written.st_mode != now.st_mode) ::fchmod(fd, now.st_mode & 07777);
  return ::close(fd) == 0 && ok;
}

// Writes into an existing file that is not a regular file, opened without waiting: a pipe
// without a reader refuses the open (ENXIO).
bool write_directly(const std::string& path, const std::string& text, std::chrono::milliseconds stall_limit) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const sigpipe_held held;
  const bool ok = write_all_waiting(fd, text, stall_limit);
  return ::close(fd) == 0 && ok;
}

// Writes text through the program's own standard output or error (descriptor), after what the
// program wrote there so far (its buffered streams are flushed first) and before what it writes
// later, whatever the descriptor is. A file the program holds mapped is refused. SIGPIPE is held
// from before the flush: what was buffered may be the first write to a pipe whose reader went away.
bool write_own_output(int descriptor, const std::string& text, std::chrono::milliseconds stall_limit) {
  const sigpipe_held held;
  std::cout.flush();
  std::clog.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  struct stat st {};
  if (::fstat(descriptor, &st) != 0 || (S_ISREG(st.st_mode) && is_mapped_file(st.st_dev, st.st_ino))) return false;
  return write_all_waiting(descriptor, text, stall_limit);
}

}  // namespace

bool write_file(const std::string& path, const std::function<void(std::ostream&)>& content,
                std::chrono::milliseconds stall_limit) {
  std::string text;
  return make_text(content, text) && write_file(path, text, stall_limit);
}

bool write_file(const std::string& path, const std::string& text, std::chrono::milliseconds stall_limit) {
  if (path.empty()) return false;
  const int own = own_output_named(path);
  if (own >= 0) return write_own_output(own, text, stall_limit);

  std::string target;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    return final_target(path, target) && replace_through_temporary(target, nullptr, text) == outcome::written;
  }
  if (!S_ISREG(st.st_mode)) return write_directly(path, text, stall_limit);
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
  // Replaced whole only where the file has this one name and the name reached is the file.
  if (st.st_nlink == 1 && final_target(path, target) && names_file(target, st)) {
    const outcome result = replace_through_temporary(target, &st, text);
    if (result != outcome::not_whole) return result == outcome::written;
  }
  return write_in_place(path, st, text);
}

}  // namespace kit
