// kit::hold_standard_descriptors in child processes started with some of descriptors 0, 1 and 2
// closed: each closed one is held so that it fails in its own direction, the open ones are kept,
// no file opened afterwards gets those numbers, and the program's own output named by a Store
// (/dev/stdout, /dev/stderr) is then refused with nothing written anywhere.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/file_writer.h"
#include "kit/standard_descriptors.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

using unprivileged::in_child;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool same_file(int fd, const struct stat& before) {
  struct stat now {};
  return ::fstat(fd, &now) == 0 && now.st_dev == before.st_dev && now.st_ino == before.st_ino;
}

// True when fd is open and fails in the direction it was closed for: reading the input, writing
// the output or the error (as a closed descriptor does: EBADF).
bool held_closed_for_use(int fd) {
  if (::fcntl(fd, F_GETFD) == -1) return false;
  char byte = 'x';
  const ssize_t n = fd == STDIN_FILENO ? ::read(fd, &byte, 1) : ::write(fd, &byte, 1);
  return n < 0 && errno == EBADF;
}

class StandardDescriptors : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("cellvane-descriptors-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Whichever of the three were closed at start: they are held, the others stay what they were.
// Files opened afterwards (the terrain, an input file, the window connection) get numbers above
// 2, and a Store onto /dev/stdout or /dev/stderr whose descriptor was closed fails and writes
// into none of them.
TEST_F(StandardDescriptors, ClosedOnesAreHeldAndNoFileOpenedLaterTakesTheirNumbers) {
  const std::vector<std::set<int>> closed_sets = {{0, 1, 2}, {0}, {1}, {2}, {1, 2}, {0, 2}, {}};
  for (const std::set<int>& closed : closed_sets) {
    std::string what = "closed:";
    for (const int fd : closed) what += " " + std::to_string(fd);
    SCOPED_TRACE(what);
    const std::vector<fs::path> files = {dir_ / "terrain.map", dir_ / "bs.dtx", dir_ / "connection"};
    for (const fs::path& f : files) std::ofstream(f) << "";
    std::fflush(nullptr);
    EXPECT_EQ(in_child([&] {
                // The open ones: a file of their own, to see that they are kept.
                const fs::path open_one = dir_ / "open";
                const int kept_fd = ::open(open_one.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
                struct stat kept {};
                if (kept_fd < 0 || ::fstat(kept_fd, &kept) != 0) return false;
                for (int fd = 0; fd <= 2; ++fd) {
                  if (closed.count(fd) != 0) {
                    ::close(fd);
                  } else if (::dup2(kept_fd, fd) != fd) {
                    return false;
                  }
                }
                ::close(kept_fd);

                if (!kit::hold_standard_descriptors()) return false;
                for (int fd = 0; fd <= 2; ++fd)
                  if (closed.count(fd) != 0 ? !held_closed_for_use(fd) : !same_file(fd, kept)) return false;
                for (const fs::path& f : files)
                  if (::open(f.c_str(), O_RDWR) <= STDERR_FILENO) return false;
                for (const int fd : {STDOUT_FILENO, STDERR_FILENO})
                  if (closed.count(fd) != 0 &&
                      kit::write_file(fd == STDOUT_FILENO ? "/dev/stdout" : "/dev/stderr",
                                      [](std::ostream& out) { out << "assignment\n"; }))
                    return false;
                return true;
              }),
              0);
    for (const fs::path& f : files) EXPECT_EQ(read_all(f), "") << f;
  }
}

// A descriptor that cannot be had (the process may open no more files) ends the start: the
// program then exits at once.
TEST(StandardDescriptorsLimit, OneThatCannotBeHeldIsReported) {
  EXPECT_EQ(in_child([] {
              const rlimit two{2, 2};  // numbers 0 and 1 only
              for (int fd = 0; fd <= 2; ++fd) ::close(fd);
              return ::setrlimit(RLIMIT_NOFILE, &two) == 0 && !kit::hold_standard_descriptors();
            }),
            0);
}

}  // namespace
