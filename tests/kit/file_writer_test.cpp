// kit::write_file over a private directory tree: regular files and new names replaced through a
// temporary file, links written through, failures that keep the old file, what protects a file
// kept (refused, or written in place where a new file cannot take it), a mapped file never
// written in place, pipes and devices written directly, a pipe's reader waited for only while it
// reads, and the program's own output written through its descriptor.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include "kit/file_writer.h"
#include "kit/mapped_files.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

const std::string new_text = "# -----------------------------------\n0, 1, 2.5, -3\n";
// Lets a test of a reader that stalls end soon.
constexpr std::chrono::milliseconds short_stall_limit{300};

std::function<void(std::ostream&)> writes(const std::string& text) {
  return [text](std::ostream& out) { out << text; };
}

using unprivileged::as_user;
using unprivileged::become_user;
using unprivileged::in_child;
using unprivileged::other_group;
using unprivileged::other_id;
using unprivileged::running_as_root;
using unprivileged::shared_group;
using unprivileged::user_group;
using unprivileged::user_id;

class FileWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("cellvane-write-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    reset_tree();
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    reset_tree();
    fs::remove_all(root_);
  }
  // Empty folders data/ and links/, the unprivileged user's (a case may have made one read-only).
  void reset_tree() {
    for (const char* folder : {"data", "links"}) {
      std::error_code ignored;
      fs::permissions(root_ / folder, fs::perms::owner_all, fs::perm_options::add, ignored);
      fs::remove_all(root_ / folder);
      fs::create_directories(root_ / folder);
      give(folder, user_id, user_group);
    }
  }
  std::string path(const std::string& rel) const { return (root_ / rel).string(); }
  // Gives rel to owner and group, where the test may (as root); the unprivileged user's files are
  // the running user's otherwise. Not through a link.
  void give(const std::string& rel, uid_t owner, gid_t group) const {
    if (running_as_root()) {
      ASSERT_EQ(::lchown(path(rel).c_str(), owner, group), 0) << rel;
    }
  }
  // A file of the unprivileged user's.
  void write(const std::string& rel, const std::string& text, fs::perms mode = fs::perms(0644)) {
    std::ofstream(path(rel), std::ios::binary) << text;
    give(rel, user_id, user_group);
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
  static struct stat stat_of(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
  }

  fs::path root_;
  mode_t old_umask_ = 0;
};

TEST_F(FileWriter, RegularFilesAndNewNamesAreReplacedWholeAtTheLinksFinalTarget) {
  const std::string old_text(5000, 'o');  // longer than the new text: no tail may survive
  const std::string longest = std::string(251, 'n') + ".dat";  // 255 bytes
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
      // A name as long as the file system allows: its temporary file's name must still fit.
      {"new file of the longest name", [] {}, "data/" + longest, "data/" + longest, 0644, "", {longest}, {}},
      {"file of the longest name", [&] { write("data/" + longest, old_text, fs::perms(0600)); },
       "data/" + longest, "data/" + longest, 0600, "", {longest}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_tree();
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

// A file the program holds mapped is replaced whole where it may be, and the mapping keeps its
// bytes; where the file would have to be written in place it is refused, by any of its names.
TEST_F(FileWriter, AMappedFileIsReplacedWholeOrRefusedNeverWrittenInPlace) {
  const std::string old_text(8192, 'a');
  // Longer than the old file, so a file written in place would show its bytes in the mapping.
  const std::string longer(3 * old_text.size(), 'b');
  const auto second_name = [&] { fs::create_hard_link(path("data/terrain.map"), path("data/other.map")); };
  const struct {
    const char* name;
    std::function<void()> setup;
    std::string target;
    bool written;
  } cases[] = {
      {"its only name: replaced whole", [] {}, "data/terrain.map", true},
      {"a file with a second name", second_name, "data/terrain.map", false},
      {"the second name", second_name, "data/other.map", false},
      {"a link to the second name",
       [&] {
         second_name();
         fs::create_symlink("../data/other.map", path("links/t.map"));
       },
       "links/t.map", false},
      {"in a folder the user cannot write", [&] { fs::permissions(path("data"), fs::perms(0555)); },
       "data/terrain.map", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_tree();
    write("data/terrain.map", old_text);
    c.setup();
    const int fd = ::open(path("data/terrain.map").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* view = ::mmap(nullptr, old_text.size(), PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(view, MAP_FAILED);
    ASSERT_TRUE(kit::note_mapped_file(view, fd));
    ::close(fd);

    const std::string target = path(c.target);
    const auto before = names_in("data");
    EXPECT_EQ(as_user([&] { return kit::write_file(target, writes(longer)) == c.written; }), 0);
    EXPECT_TRUE(std::string(static_cast<const char*>(view), old_text.size()) == old_text) << "the mapping changed";
    EXPECT_TRUE(read_all(path("data/terrain.map")) == (c.written ? longer : old_text)) << "the file is not as wanted";
    EXPECT_EQ(names_in("data"), before);
    kit::forget_mapped_file(view);
    ::munmap(view, old_text.size());
  }
}

// What protects a file survives a write by an ordinary user: a file the user may not write is
// refused; owner, group, permission bits and every name of the file are kept, and where a new
// file cannot take them (another owner, several names, a folder the user cannot write) the old
// file is written in place. Cases that need another owner or group are set up only as root.
TEST_F(FileWriter, WhatProtectsAFileIsKept) {
  const std::string old_text(5000, 'o');
  enum route { refused, replaced, in_place };
  const struct {
    const char* name;
    bool needs_root;  // files of another owner or group
    std::function<void()> setup;
    std::string target;
    route how;
    std::vector<std::string> other_names;  // show the same text afterwards
  } cases[] = {
      {"a read-only file of the user's is refused", false,
       [&] { write("data/as.dat", old_text, fs::perms(0444)); }, "data/as.dat", refused, {}},
      {"a file of another's that the user may not write is refused", true,
       [&] {
         write("data/as.dat", old_text, fs::perms(0644));
         give("data/as.dat", other_id, other_group);
       },
       "data/as.dat", refused, {}},
      {"a new name in a folder the user cannot write is refused", false,
       [&] { fs::permissions(path("data"), fs::perms(0555)); }, "data/as.dat", refused, {}},
      {"a shared file of another's keeps its owner, group and mode", true,
       [&] {
         write("data/as.dat", old_text, fs::perms(0660));
         give("data/as.dat", other_id, shared_group);
       },
       "data/as.dat", in_place, {}},
      {"a file of the user's in the shared group keeps the group", true,
       [&] {
         write("data/as.dat", old_text, fs::perms(0640));
         give("data/as.dat", user_id, shared_group);
       },
       "data/as.dat", replaced, {}},
      {"a set-group-id file keeps the bit", true,
       [&] {
         write("data/as.dat", old_text, fs::perms(0640));
         give("data/as.dat", user_id, shared_group);
         fs::permissions(path("data/as.dat"), fs::perms(02640));
       },
       "data/as.dat", replaced, {}},
      {"every name of a file with two names shows the text", false,
       [&] {
         write("data/as.dat", old_text, fs::perms(0640));
         fs::create_hard_link(path("data/as.dat"), path("links/other.dat"));
       },
       "data/as.dat", in_place, {"links/other.dat"}},
      {"a link to a file with two names", false,
       [&] {
         write("data/as.dat", old_text, fs::perms(0640));
         fs::create_hard_link(path("data/as.dat"), path("data/other.dat"));
         fs::create_symlink("../data/other.dat", path("links/as.dat"));
       },
       "links/as.dat", in_place, {"data/other.dat"}},
      // Writing clears the set-id bits: they are given back once the text is written.
      {"a set-user-id and set-group-id file of the user's keeps both bits", false,
       [&] { write("data/as.dat", old_text, fs::perms(06755)); }, "data/as.dat", replaced, {}},
      {"a set-user-id file of the user's with two names keeps the bit", false,
       [&] {
         write("data/as.dat", old_text, fs::perms(04755));
         fs::create_hard_link(path("data/as.dat"), path("links/other.dat"));
       },
       "data/as.dat", in_place, {"links/other.dat"}},
      {"a file of the user's in a folder the user cannot write", false,
       [&] {
         write("data/as.dat", old_text, fs::perms(0644));
         fs::permissions(path("data"), fs::perms(0555));
       },
       "data/as.dat", in_place, {}},
  };
  std::vector<std::string> skipped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !running_as_root()) {
      skipped.push_back(c.name);
      continue;
    }
    reset_tree();
    c.setup();
    const std::string target = path(c.target);
    struct stat before {};
    const bool existed = ::stat(target.c_str(), &before) == 0;
    const auto data_before = names_in("data");

    EXPECT_EQ(as_user([&] { return kit::write_file(target, writes(new_text)) == (c.how != refused); }), 0);
    EXPECT_EQ(names_in("data"), data_before);  // no temporary file left, nothing new
    struct stat after {};
    if (!existed) {
      EXPECT_NE(::stat(target.c_str(), &after), 0);
      continue;
    }
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_TRUE(read_all(target) == (c.how == refused ? old_text : new_text)) << "the text is not as wanted";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode) << std::oct << after.st_mode;
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(after.st_ino == before.st_ino, c.how != replaced);
    for (const std::string& other : c.other_names) EXPECT_EQ(read_all(path(other)), new_text) << other;
  }
  if (!skipped.empty()) {
    std::string list;
    for (const std::string& name : skipped) list += "\n  " + name;
    GTEST_SKIP() << "not run as root, so these cases cannot be set up:" << list;
  }
}

// An access control list that lets another user write the file is kept when the file is
// replaced whole, and a file without one gets none from its folder's default list.
TEST_F(FileWriter, AReplacedFileKeepsItsAccessControlList) {
  write("data/as.dat", "old\n", fs::perms(0640));
  // The list user::rw-, user:other:rw-, group::r--, mask::rw-, other::--- in the kernel's form.
  struct entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const std::uint32_t version = 2;
  const entry entries[] = {{0x01, 6, ~0u}, {0x02, 6, other_id}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
  std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  if (::setxattr(path("data/as.dat").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "access control lists cannot be set here: " << std::strerror(errno);
  const auto list_of = [](const std::string& p) {
    std::string value(256, '\0');
    const ssize_t n = ::getxattr(p.c_str(), "system.posix_acl_access", value.data(), value.size());
    return n < 0 ? std::string() : value.substr(0, static_cast<std::size_t>(n));
  };
  const std::string kept = list_of(path("data/as.dat"));
  const struct stat before = stat_of(path("data/as.dat"));
  ASSERT_FALSE(kept.empty());

  const std::string target = path("data/as.dat");
  EXPECT_EQ(as_user([&] { return kit::write_file(target, writes(new_text)); }), 0);
  const struct stat after = stat_of(target);
  EXPECT_NE(after.st_ino, before.st_ino);  // replaced whole
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(list_of(target), kept);
  EXPECT_EQ(read_all(target), new_text);
  EXPECT_EQ(names_in("data"), std::set<std::string>{"as.dat"});

  // A file without a list, in a folder whose default list would give new files one: the
  // replacement has no list either, so nobody gains access.
  ASSERT_EQ(::removexattr(target.c_str(), "system.posix_acl_access"), 0);
  ASSERT_EQ(::setxattr(path("data").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0), 0);
  const struct stat plain = stat_of(target);
  EXPECT_EQ(as_user([&] { return kit::write_file(target, writes("again\n")); }), 0);
  const struct stat replaced = stat_of(target);
  EXPECT_NE(replaced.st_ino, plain.st_ino);
  EXPECT_EQ(replaced.st_mode, plain.st_mode);
  EXPECT_EQ(list_of(target), "");
  EXPECT_EQ(read_all(target), "again\n");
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
    bool second_name;  // as.dat has a second name in links/, so it would be written in place
  } cases[] = {
      {"the content fails on an old file", "data/as.dat", fails_halfway, false},
      {"the content fails on a new name", "data/new.dat", fails_halfway, false},
      {"the content fails on a file written in place", "data/as.dat", fails_halfway, true},
      {"the directory does not exist", "data/missing/as.dat", writes(new_text), false},
      {"a link into a directory that does not exist", "data/link.dat", writes(new_text), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_tree();
    write("data/as.dat", old_text, fs::perms(0640));
    fs::create_symlink("missing/as.dat", path("data/link.dat"));
    if (c.second_name) fs::create_hard_link(path("data/as.dat"), path("links/as.dat"));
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

// In a child process: makes the standard output a pipe, writes through name and reads the pipe.
bool standard_output_reaches_its_pipe(const std::string& name) {
  int ends[2];
  if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) return false;
  ::close(ends[1]);
  if (!kit::write_file(name, writes(new_text))) return false;
  std::string got(new_text.size() + 1, '\0');
  return ::read(ends[0], got.data(), got.size()) == static_cast<ssize_t>(new_text.size()) &&
         got.substr(0, new_text.size()) == new_text;
}

TEST_F(FileWriter, PipesDevicesAndDirectoriesAreWrittenDirectly) {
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
      {"a pipe whose reader takes nothing fails after the stall limit",
       [&] {
         const int reader = open_reader();
         return reader >= 0 && !kit::write_file(pipe, writes(std::string(4 << 20, 'p')), short_stall_limit);
       }},
      {"a pipe whose reader goes away fails without SIGPIPE",
       [&] {
         const int reader = open_reader();
         return reader >= 0 && !kit::write_file(pipe, [reader](std::ostream& out) {
           ::close(reader);
           out << new_text << std::flush;
         });
       }},
      // The standard output's names lead to "pipe:[...]", which is no path: the pipe is what the
      // system opens through them.
      {"/dev/stdout onto a pipe writes the pipe", [&] { return standard_output_reaches_its_pipe("/dev/stdout"); }},
      {"/dev/fd/1 onto a pipe writes the pipe", [&] { return standard_output_reaches_its_pipe("/dev/fd/1"); }},
      {"/proc/self/fd/1 onto a pipe writes the pipe",
       [&] { return standard_output_reaches_its_pipe("/proc/self/fd/1"); }},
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

// What the reader of a pipe does.
enum class reader_does {
  reads_all_late,  // starts a second after the text began to arrive, then takes all of it
  stalls,          // takes a little, then nothing more
  goes_away,       // takes a little, then closes the pipe
};

// A reader of the pipe end read_end in a process of its own (the caller closes its copy), which
// closes its copy of the write end (-1: none). It waits for the text to arrive; reads_all_late
// ends with status 0 when it got exactly expected.
pid_t start_reader(int read_end, int write_end, reader_does what, const std::string& expected) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::alarm(60);
  if (write_end >= 0) ::close(write_end);
  pollfd arrived{read_end, POLLIN, 0};
  while (::poll(&arrived, 1, -1) < 0 && errno == EINTR) {
  }
  ::fcntl(read_end, F_SETFL, ::fcntl(read_end, F_GETFL) & ~O_NONBLOCK);
  if (what == reader_does::reads_all_late) ::usleep(1000 * 1000);
  const std::size_t wanted = what == reader_does::reads_all_late ? std::string::npos : 1000;
  std::string got;
  char buffer[8192];
  while (got.size() < wanted) {
    const ssize_t n = ::read(read_end, buffer, std::min(sizeof buffer, wanted - got.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  if (what == reader_does::stalls) ::pause();
  ::_exit(got == expected ? 0 : 1);
}

// Ends the reader; for a reader that read all, true when it got what it expected.
bool reader_done(pid_t reader, reader_does what) {
  if (what == reader_does::stalls) ::kill(reader, SIGKILL);
  int status = 0;
  while (::waitpid(reader, &status, 0) < 0 && errno == EINTR) {
  }
  return what != reader_does::reads_all_late || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A named pipe, or the program's own standard output made a pipe, gets the whole of a text larger
// than a pipe holds while its reader takes it, even one that starts late. A reader that stalls
// or goes away in the middle fails the write within the stall limit, and never with SIGPIPE.
TEST_F(FileWriter, APipeTakesTheWholeTextWhileItsReaderTakesIt) {
  ASSERT_EQ(::mkfifo(path("data/pipe.dat").c_str(), 0644), 0);
  const std::string pipe = path("data/pipe.dat");
  const std::string large(1 << 20, 'p');  // sixteen times what a pipe holds
  const reader_does readers[] = {reader_does::reads_all_late, reader_does::stalls, reader_does::goes_away};
  for (const bool own_output : {false, true}) {
    for (const reader_does what : readers) {
      SCOPED_TRACE(std::string(own_output ? "/dev/stdout onto a pipe, " : "a named pipe, ") +
                   (what == reader_does::reads_all_late ? "a reader that starts late"
                    : what == reader_does::stalls       ? "a reader that stalls"
                                                        : "a reader that goes away"));
      std::cout.flush();
      EXPECT_EQ(in_child([&] {
                  int read_end = -1;
                  if (own_output) {
                    int ends[2];
                    if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) return false;
                    ::close(ends[1]);
                    read_end = ends[0];
                  } else {
                    read_end = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
                  }
                  if (read_end < 0) return false;
                  const pid_t reader = start_reader(read_end, own_output ? STDOUT_FILENO : -1, what, large);
                  ::close(read_end);
                  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
                  const bool wanted = what == reader_does::reads_all_late;
                  const auto limit = wanted ? kit::pipe_stall_limit : short_stall_limit;
                  const bool written = kit::write_file(own_output ? "/dev/stdout" : pipe, writes(large), limit);
                  const bool flags_kept = ::fcntl(STDOUT_FILENO, F_GETFL) == flags;
                  if (own_output) ::close(STDOUT_FILENO);  // the reader's end of file
                  return reader_done(reader, what) && written == wanted && flags_kept;
                }),
                0);
    }
  }
  EXPECT_EQ(names_in("data"), std::set<std::string>{"pipe.dat"});
}

// A terminal its user stopped (Ctrl+S) holds the write to the program's own output until it is
// started again (Ctrl+Q), however long that takes: the stall limit is for pipes. The whole text
// then reaches the terminal.
TEST_F(FileWriter, AStoppedTerminalHoldsTheWriteUntilItIsStartedAgain) {
  const std::string large(200000, 't');  // more than the terminal holds
  std::cout.flush();
  EXPECT_EQ(in_child([&] {
              const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
              if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
              const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
              termios raw {};
              if (terminal < 0 || ::tcgetattr(terminal, &raw) != 0) return false;
              ::cfmakeraw(&raw);  // the text arrives as written
              if (::tcsetattr(terminal, TCSANOW, &raw) != 0 || ::dup2(terminal, STDOUT_FILENO) < 0) return false;
              ::tcflow(terminal, TCOOFF);  // as Ctrl+S does
              const pid_t user = ::fork();
              if (user == 0) {  // starts it again after several stall limits
                ::usleep(4 * 1000 * short_stall_limit.count());
                ::_exit(::tcflow(terminal, TCOON) == 0 ? 0 : 1);
              }
              ::close(terminal);
              const pid_t reader = start_reader(master, STDOUT_FILENO, reader_does::reads_all_late, large);
              ::close(master);
              const bool written = kit::write_file("/dev/stdout", writes(large), short_stall_limit);
              ::close(STDOUT_FILENO);  // the reader's end of file
              int status = 0;
              while (::waitpid(user, &status, 0) < 0 && errno == EINTR) {
              }
              return written && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                     reader_done(reader, reader_does::reads_all_late);
            }),
            0);
}

// The program's own standard output or error, named through links, is written through its
// descriptor: after what the program wrote there (still buffered in its streams) and before what
// it writes later, onto a file (which keeps its name and inode) or a pipe, also one made by
// another user, whose flags stay as they are. A file the program holds mapped is refused.
TEST_F(FileWriter, TheProgramsOwnOutputIsWrittenThroughItsDescriptorInOrder) {
  enum sink { file, pipe, pipe_of_root, mapped_file };
  const struct {
    const char* name;
    std::string target;  // "{pid}" stands for the writing process's number
    int descriptor;
    sink onto;
  } cases[] = {
      {"/dev/stdout onto a file", "/dev/stdout", 1, file},
      {"/dev/stderr onto a file", "/dev/stderr", 2, file},
      {"/dev/fd/1 onto a file", "/dev/fd/1", 1, file},
      {"/proc/self/fd/2 onto a file", "/proc/self/fd/2", 2, file},
      {"the process number's fd/1 onto a file", "/proc/{pid}/fd/1", 1, file},
      {"/proc/thread-self/fd/1 onto a file", "/proc/thread-self/fd/1", 1, file},
      {"a link to /dev/stdout onto a file", path("links/out"), 1, file},
      {"/dev/stdout onto a pipe", "/dev/stdout", 1, pipe},
      {"/dev/stderr onto a pipe", "/dev/stderr", 2, pipe},
      {"/dev/stdout onto a pipe made by another user", "/dev/stdout", 1, pipe_of_root},
      {"/dev/stdout onto a file the program holds mapped", "/dev/stdout", 1, mapped_file},
  };
  const std::string large(200000, 't');  // more than a pipe holds
  std::vector<std::string> skipped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.onto == pipe_of_root && !running_as_root()) {
      skipped.push_back(c.name);
      continue;
    }
    reset_tree();
    fs::create_symlink("/dev/stdout", path("links/out"));
    const std::string out = path("data/out.txt");
    const bool refused = c.onto == mapped_file;
    const std::string expected = "before\n" + (refused ? "" : large) + "after\n";
    write("data/out.txt", "");
    const ino_t inode = stat_of(out).st_ino;
    std::cout.flush();
    std::clog.flush();
    EXPECT_EQ(in_child([&] {
                std::ostream& stream = c.descriptor == 1 ? std::cout : std::clog;  // both buffered
                int read_end = -1;
                if (c.onto == pipe || c.onto == pipe_of_root) {
                  int ends[2];
                  if (::pipe(ends) != 0 || ::dup2(ends[1], c.descriptor) < 0) return false;
                  ::close(ends[1]);
                  read_end = ends[0];
                } else {
                  const int fd = ::open(out.c_str(), O_RDWR);
                  if (fd < 0 || ::dup2(fd, c.descriptor) < 0) return false;
                  ::close(fd);
                }
                if (c.onto == mapped_file) {
                  void* view = ::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, c.descriptor, 0);
                  if (view == MAP_FAILED || !kit::note_mapped_file(view, c.descriptor)) return false;
                }
                const pid_t reader = read_end >= 0 ? start_reader(read_end, c.descriptor, reader_does::reads_all_late, expected) : -1;
                if (read_end >= 0) ::close(read_end);
                // A program started as another user (setpriv, su) may read its own /proc entries
                // once it has started afresh; this child never does, so it is let read them.
                if (c.onto == pipe_of_root && (!become_user() || ::prctl(PR_SET_DUMPABLE, 1) != 0)) return false;
                const int flags = ::fcntl(c.descriptor, F_GETFL);
                std::string target = c.target;
                if (const std::size_t at = target.find("{pid}"); at != std::string::npos)
                  target.replace(at, 5, std::to_string(::getpid()));
                stream << "before\n";
                const bool written = kit::write_file(target, writes(large));
                stream << "after\n" << std::flush;
                const bool flags_kept = ::fcntl(c.descriptor, F_GETFL) == flags;
                ::close(c.descriptor);
                const bool read_all = reader < 0 || reader_done(reader, reader_does::reads_all_late);
                return written == !refused && flags_kept && read_all;
              }),
              0);
    if (c.onto == file || c.onto == mapped_file) {
      EXPECT_TRUE(read_all(out) == expected) << "the file holds " << read_all(out).size() << " bytes";
      EXPECT_EQ(stat_of(out).st_ino, inode);
    }
    EXPECT_EQ(names_in("data"), std::set<std::string>{"out.txt"});
  }
  if (!skipped.empty()) GTEST_SKIP() << "not run as root, so a pipe of another user cannot be made: " << skipped[0];
}

// A reader of the program's output that has gone away fails a write there and never ends the
// program, also through what the program buffered there before (flushed first, so that the
// order holds): the writer holds SIGPIPE from before that flush, whatever the program does with
// the signal (here it keeps the default, which ends a process).
TEST_F(FileWriter, AReaderOfTheProgramsOutputThatWentAwayNeverEndsIt) {
  const struct {
    const char* name;
    const char* target;
    bool written;  // into the error, a file
  } cases[] = {
      {"/dev/stdout onto the departed reader's pipe", "/dev/stdout", false},
      {"/dev/fd/1 onto the departed reader's pipe", "/dev/fd/1", false},
      {"/dev/stderr onto a file, the output before it buffered for the departed reader", "/dev/stderr", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_tree();
    const std::string error = path("data/error.txt");
    write("data/error.txt", "");
    std::cout.flush();
    std::fflush(nullptr);
    EXPECT_EQ(in_child([&] {
                std::signal(SIGPIPE, SIG_DFL);
                int ends[2];
                if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) return false;
                ::close(ends[1]);
                ::close(ends[0]);  // the reader is gone
                const int file = ::open(error.c_str(), O_WRONLY);
                if (file < 0 || ::dup2(file, STDERR_FILENO) < 0) return false;
                ::close(file);
                // Waits in the buffers of the output, a pipe: a terrain loaded, a search's line.
                std::cout << "Unix format\n";
                std::printf("power sum: %g\n", 0.0293535);
                return kit::write_file(c.target, writes(new_text)) == c.written;
              }),
              0);
    EXPECT_EQ(read_all(error), c.written ? new_text : "");
  }
}

// Only descriptors 1 and 2 are written through. Another number the program holds, named through
// /dev/fd or /proc/self/fd, is its window connection or a file it has open (the loaded terrain):
// the connection cannot be opened by that name and so is refused, nothing sent into it; a file is
// treated as the file it is (replaced whole by its name), so what the program reads through its
// descriptor stays as it was.
TEST_F(FileWriter, OtherDescriptorNumbersAreNotWrittenThrough) {
  enum held { connection, file };
  const struct {
    const char* name;
    const char* folder;
    held what;
  } cases[] = {
      {"/dev/fd/N of the window connection", "/dev/fd/", connection},
      {"/proc/self/fd/N of the window connection", "/proc/self/fd/", connection},
      {"/dev/fd/N of an open file", "/dev/fd/", file},
      {"/proc/self/fd/N of an open file", "/proc/self/fd/", file},
  };
  const std::string old_text = "heights\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_tree();
    write("data/terrain.map", old_text);
    std::cout.flush();
    EXPECT_EQ(in_child([&] {
                int held = -1;
                int peer = -1;
                if (c.what == connection) {
                  int ends[2];
                  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) return false;
                  held = ends[0];
                  peer = ends[1];
                } else {
                  held = ::open(path("data/terrain.map").c_str(), O_RDWR);
                }
                if (held <= STDERR_FILENO) return false;
                const bool written = kit::write_file(c.folder + std::to_string(held), writes(new_text));
                if (c.what == connection) {
                  char byte = 0;
                  return !written && ::read(peer, &byte, 1) < 0 && errno == EAGAIN;
                }
                std::string through(old_text.size() + 1, '\0');
                const ssize_t n = ::pread(held, through.data(), through.size(), 0);
                return written && n == static_cast<ssize_t>(old_text.size()) &&
                       through.substr(0, old_text.size()) == old_text;
              }),
              0);
    EXPECT_EQ(read_all(path("data/terrain.map")), c.what == file ? new_text : old_text);
    EXPECT_EQ(names_in("data"), std::set<std::string>{"terrain.map"});
  }
}

}  // namespace
