#include "kit/file_writer.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <streambuf>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

namespace {

// A stream buffer over an open descriptor. Every drain writes all pending bytes or fails (also a
// write that would wait, EAGAIN); the stream then goes bad.
class descriptor_buffer : public std::streambuf {
 public:
  explicit descriptor_buffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }

 protected:
  int_type overflow(int_type ch) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const char* p = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return true;
  }

  int fd_;
  char buffer_[1 << 16];
};

// Runs content into a stream over fd and flushes it; true when every byte reached the descriptor.
bool write_content(int fd, const std::function<void(std::ostream&)>& content) {
  descriptor_buffer buffer(fd);
  std::ostream out(&buffer);
  content(out);
  out.flush();
  return !out.fail();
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

std::string directory_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file that path names after following symbolic links in its last component (a link's text
// is read relative to the link's directory); false on a loop or an unreadable link. A path whose
// last component does not exist names itself.
bool final_target(std::string path, std::string& target) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = path;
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

// Creates a new temporary file beside target (exclusive, so never an existing file); -1 when
// none can be made. The kernel applies the umask to mode.
int create_temporary(const std::string& target, mode_t mode, std::string& name) {
  static std::atomic<unsigned> counter{0};
  const std::string directory = directory_part(target);
  // Kept short enough for the temporary name to stay within the file system's name limit.
  const std::string base = target.substr(directory.size()).substr(0, 128);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = directory + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  name.clear();
  return -1;
}

// Writes to a temporary file beside target and renames it over target. old_mode: the permission
// bits of the file replaced, or -1 for a new file.
bool replace_through_temporary(const std::string& target, int old_mode,
                               const std::function<void(std::ostream&)>& content) {
  std::string temporary;
  const int fd = create_temporary(target, old_mode >= 0 ? 0600 : 0666, temporary);
  if (fd < 0) return false;
  bool ok = old_mode < 0 || ::fchmod(fd, static_cast<mode_t>(old_mode)) == 0;
  ok = ok && write_content(fd, content);
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

// Writes straight into an existing file that is not a regular file, never waiting: a pipe
// without a reader refuses the open (ENXIO), a full pipe the write (EAGAIN).
bool write_directly(const std::string& path, const std::function<void(std::ostream&)>& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok;
  {
    const sigpipe_held held;
    ok = write_content(fd, content);
  }
  return ::close(fd) == 0 && ok;
}

}  // namespace

bool write_file(const std::string& path, const std::function<void(std::ostream&)>& content) {
  if (path.empty()) return false;
  std::string target;
  if (!final_target(path, target)) return false;
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    return replace_through_temporary(target, -1, content);
  }
  if (S_ISREG(st.st_mode)) return replace_through_temporary(target, static_cast<int>(st.st_mode & 07777), content);
  return write_directly(path, content);
}

}  // namespace kit
