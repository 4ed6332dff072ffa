/*
 * Checks how Rfn_Filename splits a path into drive, directory, name and extension, and checks the
 * helpers it builds on. Fixtures based on InWorkDir move the whole process into a scratch
 * directory, so relative inputs resolve to a known prefix. Because the working directory is
 * process-wide, these tests cannot share a process with anything else that changes it. The table
 * test compares each split with expected fields, and the fold test compares results with what
 * std::filesystem resolves on a real tree. The last tests cover the root directory as cwd, the
 * four-part constructor and the helper functions.
 */
#include "app/filename.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// Runs a test inside a fresh directory /tmp/.../work and restores the old one afterwards.
class InWorkDir : public ::testing::Test {
 protected:
  // The process id in the directory name keeps parallel test processes apart, and
  // create_directories also succeeds if the directory is left over. cwd_ is read through
  // current_directory_path after the change, so expectations use the same form the code under test
  // produces.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    base_ = std::filesystem::temp_directory_path() / ("cellvane-fn-" + std::to_string(getpid()));
    std::filesystem::create_directories(base_ / "work");
    std::filesystem::current_path(base_ / "work");
    cwd_ = current_directory_path();
  }
  // The old directory is restored before the tree is removed, so the process never sits in a
  // deleted directory.
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(base_);
  }
  std::filesystem::path old_, base_;
  std::string cwd_;  // e.g. /tmp/cellvane-fn-123/work
};

// One expected split; every rejected row expects the fallback of the current directory, the name
// "unknown" and the default extension passed in.
struct Case {
  const char* path;
  bool is_dir;
  const char* dir;  // "$" stands for the current directory
  const char* name;
  const char* ext;
  bool valid;
};

// Replaces only the first '$', so rows without one pass unchanged: "$/" with cwd
// "/tmp/cellvane-fn-123/work" gives "/tmp/cellvane-fn-123/work/".
std::string expand(const std::string& s, const std::string& cwd) {
  std::string out = s;
  const auto p = out.find('$');
  if (p != std::string::npos) out.replace(p, 1, cwd);
  return out;
}

TEST_F(InWorkDir, PathConstructorTable) {
  // Everything before the last '/', e.g. "/tmp/cellvane-fn-123"; it checks "../bs.dtx", which the
  // "$" notation cannot express.
  const std::string parent = cwd_.substr(0, cwd_.rfind('/'));
  // The rows show that leading blanks are dropped but trailing ones kept, that backslashes count
  // as separators, and that a rejected input keeps none of its own parts.
  const Case cases[] = {
      {"./", true, "$/", "", "", true},
      {"/data/bs.dtx", false, "/data/", "bs", ".dtx", true},
      {"\\data\\bs.dtx", false, "/data/", "bs", ".dtx", true},
      {" \t/data/bs.dtx", false, "/data/", "bs", ".dtx", true},
      {"/data/bs.dtx ", false, "/data/", "bs", ".dtx ", true},  // trailing blank stays
      {"bs.dtx", false, "$/", "bs", ".dtx", true},
      {"./bs.dtx", false, "$/", "bs", ".dtx", true},
      {"/data//bs.dtx", false, "/data/", "bs", ".dtx", true},
      {"/a/b/../c", false, "/a/", "c", "", true},
      {"/a/b//../c", false, "/a/", "c", "", true},  // doubled separators fold before ".."
      {"/../x", false, "/", "x", "", true},
      {"x/../y", false, "$/", "y", "", true},
      {"/a/./b/f", false, "/a/b/", "f", "", true},
      {"/a/b/..", true, "/a/", "", "", true},
      {"/a/b/..", false, "$/", "unknown", ".dtx", false},  // names a directory
      {"/a/b/.", false, "$/", "unknown", ".dtx", false},
      {"/data/", false, "$/", "unknown", ".dtx", false},
      {"/data", true, "/data/", "", "", true},
      {"/a.b.dtx", false, "/", "a.b", ".dtx", true},
      {"/d/.profile", false, "/d/", ".profile", "", true},
      {"/my.dir/readme", false, "/my.dir/", "readme", "", true},
      {"/home/jo-ann/~x[1]/\xc3\xa9t\xc3\xa9.dtx", false, "/home/jo-ann/~x[1]/", "\xc3\xa9t\xc3\xa9", ".dtx", true},
      {"/\xd0\xbe\xd1\x82\xd1\x87\xd0\xb5\xd1\x82.dat", false, "/", "\xd0\xbe\xd1\x82\xd1\x87\xd0\xb5\xd1\x82", ".dat", true},
      {"/d/\xf0\x9f\x93\xa1.map", false, "/d/", "\xf0\x9f\x93\xa1", ".map", true},
      // Not UTF-8 (a Latin-1 byte, a cut sequence, overlong forms), a C1 control, or the
      // replacement character that undecodable bytes come back as from the window system.
      {"/d/\xe9t\xe9.dtx", false, "$/", "unknown", ".dtx", false},
      {"/d/x\xc3", false, "$/", "unknown", ".dtx", false},
      {"/d/\xc0\xafx", false, "$/", "unknown", ".dtx", false},
      {"/d/\xe0\x80\xafx", false, "$/", "unknown", ".dtx", false},      // "/" in three bytes
      {"/d/\xf0\x80\x80\xafx", false, "$/", "unknown", ".dtx", false},  // "/" in four bytes
      {"/d/\xe0\x9f\xbfx", false, "$/", "unknown", ".dtx", false},      // U+07FF in three bytes
      {"/d/\xf0\x8f\xbf\xbfx", false, "$/", "unknown", ".dtx", false},  // U+FFFF in four bytes
      {"/d/\xed\xa0\x80x", false, "$/", "unknown", ".dtx", false},      // a surrogate
      {"/d/\xf4\x90\x80\x80x", false, "$/", "unknown", ".dtx", false},  // beyond U+10FFFF
      {"/d/\xc2\x85x", false, "$/", "unknown", ".dtx", false},
      {"/d/\xef\xbf\xbdt.dtx", false, "$/", "unknown", ".dtx", false},
      {"C:/x:y/f.dtx", false, "$/C:/x:y/", "f", ".dtx", true},  // colon is ordinary: relative
      {"/data/b\x01s.dtx", false, "$/", "unknown", ".dtx", false},
      {"", false, "$/", "unknown", ".dtx", false},
      {"   ", false, "$/", "unknown", ".dtx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // With is_dir true, the whole path is the directory: "/a/b/.." gives "/a/" then, but is
    // rejected as a file name.
    const Rfn_Filename f(c.path, ".dtx", c.is_dir);
    EXPECT_EQ(f.drive, "");
    EXPECT_EQ(f.dir, expand(c.dir, cwd_));
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.ext, c.ext);
    EXPECT_EQ(f.valid, c.valid);
    // full_path is a plain concatenation even for rejected input, which therefore names
    // "<cwd>/unknown.dtx".
    EXPECT_EQ(f.full_path(), f.dir + f.name + f.ext);
  }
  const Rfn_Filename up("../bs.dtx", ".dtx", false);
  EXPECT_EQ(up.dir, parent + "/");
  EXPECT_EQ(up.name, "bs");
}

// Directory and file fields as the file dialog joins them, in a tree W/sub/deep: every accepted
// path names what the file system resolves it to.
TEST_F(InWorkDir, FoldsAsTheFileSystemResolves) {
  namespace fs = std::filesystem;
  const fs::path w = fs::current_path();
  fs::create_directories(w / "sub" / "deep");
  const std::string W = w.string();
  // directory is a std::string so that rows can embed the absolute work path W.
  struct Fold {
    const char* cwd;  // relative to W
    std::string directory;
    const char* file;
  };
  const Fold cases[] = {
      {".", "sub/../", "bs.dtx"},
      {".", "sub/./../", "as.dat"},
      {".", W + "/sub//../", "as.dat"},
      {"sub", "./", "../bs.dtx"},
      {"sub", "../", "sub/../../x.map"},
      {"sub/deep", "../..//./", "terrain.map"},
      {".", "sub/deep/../../sub/", "./f"},
      {".", "//" + W.substr(1) + "/sub///deep/.././", "f.g.h"},
      {".", "/../../", "root.txt"},
      {"sub", "", "deep/..//x"},
  };
  for (const Fold& c : cases) {
    const std::string joined = c.directory + c.file;
    SCOPED_TRACE(std::string(c.cwd) + ": " + joined);
    fs::current_path(w / c.cwd);
    // fs::absolute only prefixes the cwd; it resolves no "." or "..".
    const fs::path absolute = fs::absolute(joined);
    const Rfn_Filename file(joined, ".dtx", false);
    EXPECT_TRUE(file.valid);
    // weakly_canonical asks the file system, while lexically_normal works on text alone; the tree
    // has no links, so both must agree with the class.
    EXPECT_EQ(file.full_path(), fs::weakly_canonical(absolute).string());
    EXPECT_EQ(file.full_path(), absolute.lexically_normal().string());
    // A row with an empty directory field has no directory part to check.
    if (c.directory.empty()) continue;
    std::string directory = c.directory;
    // normalize_path rewrites its argument in place and reports success.
    ASSERT_TRUE(normalize_path(directory, true));
    std::string resolved = fs::weakly_canonical(fs::absolute(c.directory)).string();
    // The resolved form has no trailing separator except at root, so one is added to match the
    // directory form the class keeps.
    if (resolved.back() != '/') resolved += '/';
    EXPECT_EQ(directory, resolved);
    EXPECT_EQ(Rfn_Filename(c.directory, "", true).dir, resolved);
  }
}

// TearDown still restores the old directory after this move to root; the result must be "/" and
// not "//".
TEST_F(InWorkDir, RootAsCurrentDirectory) {
  std::filesystem::current_path("/");
  const Rfn_Filename root("./", "", true);
  EXPECT_EQ(root.dir, "/");
  EXPECT_EQ(root.name, "");
  // A control character makes the input invalid, and the fallback uses the extension given here,
  // ".drx".
  const Rfn_Filename bad("\x02", ".drx", false);
  EXPECT_EQ(bad.full_path(), "/unknown.drx");
  EXPECT_FALSE(bad.valid);
}

// The arguments are drive, directory, name and extension; a '/' is added to a non-empty directory,
// while an empty one stays empty and still counts as valid.
TEST(Filename, FourPartConstructorAppendsSeparator) {
  const Rfn_Filename a("", "/data", "bs", ".dtx");
  EXPECT_EQ(a.dir, "/data/");
  EXPECT_EQ(a.full_path(), "/data/bs.dtx");
  const Rfn_Filename b("", "", "bs", ".dtx");
  EXPECT_EQ(b.dir, "");
  EXPECT_TRUE(b.valid);
}

// has_drive_prefix is true only for a leading '/' or '\\'; "D:x" is not treated as a drive.
TEST(Filename, HelperTable) {
  EXPECT_TRUE(has_drive_prefix("/x"));
  EXPECT_TRUE(has_drive_prefix("\\x"));
  EXPECT_FALSE(has_drive_prefix("D:x"));
  EXPECT_FALSE(has_drive_prefix("x"));
  EXPECT_FALSE(has_drive_prefix(""));
  // parent_directory drops the last component and its separator, so "/a/" and "/" both end empty
  // rather than at "/".
  const std::pair<const char*, const char*> parents[] = {{"/a/b/", "/a"}, {"/a/", ""}, {"/", ""}};
  for (const auto& [in, out] : parents) {
    std::string d = in;
    parent_directory(d);
    EXPECT_EQ(d, out) << in;
  }
  // Only leading spaces, tabs, CRs and LFs go; the trailing blank stays.
  std::string s = " \t\r\nname ";
  trim_leading_blanks(s);
  EXPECT_EQ(s, "name ");
  EXPECT_EQ(path_separator(), "/");
}

}  // namespace
