// kit::write_file over a private directory tree: regular files and new names replaced through a
// temporary file, links written through, failures that keep the old file, and pipes and devices
// written directly without ever waiting.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kit/file_writer.h"

namespace fs = std::filesystem;

namespace {

const std::string new_text = "# -----------------------------------\n0, 1, 2.5, -3\n";

std::function<void(std::ostream&)> writes(const std::string& text) {
  return [text](std::ostream& out) { out << text; };
}

class FileWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("cellvane-write-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "data");
    fs::create_directories(root_ / "links");
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    fs::remove_all(root_);
  }
  std::string path(const std::string& rel) const { return (root_ / rel).string(); }
  void write(const std::string& rel, const std::string& text, fs::perms mode = fs::perms(0644)) {
    std::ofstream(path(rel), std::ios::binary) << text;
    fs::permissions(path(rel), mode);
  }
  static std::string read_all(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Names in a directory of the tree: a temporary file left behind shows here.
  std::set<std::string> names_in(const std::string& rel) const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(path(rel))) names.insert(e.path().filename().string());
    return names;
  }
  static unsigned mode_of(const std::string& p) { return static_cast<unsigned>(fs::status(p).permissions()); }

  fs::path root_;
  mode_t old_umask_ = 0;
};

TEST_F(FileWriter, RegularFilesAndNewNamesAreReplacedWholeAtTheLinksFinalTarget) {
  const std::string old_text(5000, 'o');  // longer than the new text: no tail may survive
  const struct {
    const char* name;
    std::function<void()> setup;
    std::string target;         // the path written
    std::string holder;         // the file that holds the new text afterwards
    unsigned mode;              // its permission bits
    std::string link_text;      // non-empty: target stays a link with this text
    std::set<std::string> data, links;  // the two directories afterwards
  } cases[] = {
      {"regular file keeps 0640", [&] { write("data/as.dat", old_text, fs::perms(0640)); },
       "data/as.dat", "data/as.dat", 0640, "", {"as.dat"}, {}},
      // Bits the umask would strip are kept as well.
      {"regular file keeps 0666", [&] { write("data/as.dat", old_text, fs::perms(0666)); },
       "data/as.dat", "data/as.dat", 0666, "", {"as.dat"}, {}},
      {"new file gets 0666 less the umask", [] {}, "data/new.dat", "data/new.dat", 0644, "",
       {"new.dat"}, {}},
      {"link to a file in another directory",
       [&] {
         write("data/real.dat", old_text, fs::perms(0600));
         fs::create_symlink("../data/real.dat", path("links/as.dat"));
       },
       "links/as.dat", "data/real.dat", 0600, "../data/real.dat", {"real.dat"}, {"as.dat"}},
      // Each link's text is read relative to that link's directory.
      {"link to a link",
       [&] {
         write("data/real.dat", old_text, fs::perms(0640));
         fs::create_symlink("../data/real.dat", path("links/first"));
         fs::create_symlink("first", path("links/second"));
       },
       "links/second", "data/real.dat", 0640, "first", {"real.dat"}, {"first", "second"}},
      {"link to a file not there yet",
       [&] { fs::create_symlink("../data/later.dat", path("links/as.dat")); }, "links/as.dat",
       "data/later.dat", 0644, "../data/later.dat", {"later.dat"}, {"as.dat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "data");
    fs::remove_all(root_ / "links");
    fs::create_directories(root_ / "data");
    fs::create_directories(root_ / "links");
    c.setup();

    ASSERT_TRUE(kit::write_file(path(c.target), writes(new_text)));
    EXPECT_EQ(read_all(path(c.holder)), new_text);
    EXPECT_EQ(mode_of(path(c.holder)), c.mode) << std::oct << mode_of(path(c.holder));
    if (!c.link_text.empty()) {
      ASSERT_TRUE(fs::is_symlink(path(c.target)));
      EXPECT_EQ(fs::read_symlink(path(c.target)).string(), c.link_text);
    }
    EXPECT_EQ(names_in("data"), c.data);
    EXPECT_EQ(names_in("links"), c.links);
  }
}

TEST_F(FileWriter, AMappingOfTheOldFileKeepsTheOldBytes) {
  const std::string old_text(8192, 'a');
  write("data/terrain.map", old_text);
  const int fd = ::open(path("data/terrain.map").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  void* view = ::mmap(nullptr, old_text.size(), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  ASSERT_NE(view, MAP_FAILED);

  // Longer than the old file, so a file written in place would show its bytes in the mapping.
  const std::string longer(3 * old_text.size(), 'b');
  EXPECT_TRUE(kit::write_file(path("data/terrain.map"), writes(longer)));
  EXPECT_EQ(std::string(static_cast<const char*>(view), old_text.size()), old_text);
  EXPECT_EQ(read_all(path("data/terrain.map")), longer);
  ::munmap(view, old_text.size());
}

TEST_F(FileWriter, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  const std::string old_text = "old assignment\n";
  // Writes part of the text, then fails as a stream does on a write error.
  const auto fails_halfway = [](std::ostream& out) {
    out << std::string(100000, 'x') << std::endl;
    out.setstate(std::ios::badbit);
  };
  const struct {
    const char* name;
    std::string target;
    std::function<void(std::ostream&)> content;
  } cases[] = {
      {"the content fails on an old file", "data/as.dat", fails_halfway},
      {"the content fails on a new name", "data/new.dat", fails_halfway},
      {"the directory does not exist", "data/missing/as.dat", writes(new_text)},
      {"a link into a directory that does not exist", "data/link.dat", writes(new_text)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "data");
    fs::create_directories(root_ / "data");
    write("data/as.dat", old_text, fs::perms(0640));
    fs::create_symlink("missing/as.dat", path("data/link.dat"));
    const auto inode = [&] {
      struct stat st {};
      ::stat(path("data/as.dat").c_str(), &st);
      return st.st_ino;
    };
    const auto before = inode();

    EXPECT_FALSE(kit::write_file(path(c.target), c.content));
    EXPECT_EQ(read_all(path("data/as.dat")), old_text);
    EXPECT_EQ(mode_of(path("data/as.dat")), 0640u);
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(names_in("data"), (std::set<std::string>{"as.dat", "link.dat"}));
  }
}

// The outcome of body() in a child process: its exit status, or 128 + the signal that ended it.
// A body that blocks is ended by the alarm, so a write that waits fails the test instead of
// hanging it.
int in_child(const std::function<bool()>& body) {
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

TEST_F(FileWriter, PipesDevicesAndDirectoriesAreWrittenDirectlyWithoutWaiting) {
  ASSERT_EQ(::mkfifo(path("data/pipe.dat").c_str(), 0644), 0);
  const std::string pipe = path("data/pipe.dat");
  // A reader that has opened the pipe but reads nothing yet.
  const auto open_reader = [pipe] { return ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK); };
  const struct {
    const char* name;
    std::function<bool()> body;  // true when write_file behaved as wanted
  } cases[] = {
      {"a pipe without a reader is refused at once", [&] { return !kit::write_file(pipe, writes(new_text)); }},
      {"a pipe with a reader takes the text",
       [&] {
         const int reader = open_reader();
         if (reader < 0 || !kit::write_file(pipe, writes(new_text))) return false;
         std::string got(new_text.size() + 1, '\0');
         return ::read(reader, got.data(), got.size()) == static_cast<ssize_t>(new_text.size()) &&
                got.substr(0, new_text.size()) == new_text;
       }},
      {"a pipe that cannot take the text at once is a failure",
       [&] {
         const int reader = open_reader();
         return reader >= 0 && !kit::write_file(pipe, writes(std::string(4 << 20, 'p')));
       }},
      {"a pipe whose reader goes away fails without SIGPIPE",
       [&] {
         const int reader = open_reader();
         return reader >= 0 && !kit::write_file(pipe, [reader](std::ostream& out) {
           ::close(reader);
           out << new_text << std::flush;
         });
       }},
      {"a directory is refused", [&] { return !kit::write_file(path("links"), writes(new_text)); }},
      {"/dev/null takes the text", [&] { return kit::write_file("/dev/null", writes(new_text)); }},
      {"/dev/full fails", [&] { return !fs::exists("/dev/full") || !kit::write_file("/dev/full", writes(new_text)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(in_child(c.body), 0);
    // Written directly: the pipe is still the pipe and no temporary file appeared beside it.
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(names_in("data"), std::set<std::string>{"pipe.dat"});
    EXPECT_TRUE(fs::is_directory(path("links")));
    EXPECT_TRUE(fs::is_empty(path("links")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
}

}  // namespace
