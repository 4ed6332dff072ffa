// kit::write_file over a private directory tree: regular files and new names replaced through a
// temporary file, links written through, failures that keep the old file, what protects a file
// kept (refused, or written in place where a new file cannot take it), a mapped file never
// written in place, and pipes and devices written directly without ever waiting.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "kit/file_writer.h"
#include "kit/mapped_files.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

const std::string new_text = "# -----------------------------------\n0, 1, 2.5, -3\n";

std::function<void(std::ostream&)> writes(const std::string& text) {
  return [text](std::ostream& out) { out << text; };
}

using unprivileged::as_user;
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

}  // namespace
