#include "app/filename.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// Runs a test inside a fresh directory /tmp/.../work and restores the old one afterwards.
class InWorkDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    base_ = std::filesystem::temp_directory_path() / ("cellvane-fn-" + std::to_string(getpid()));
    std::filesystem::create_directories(base_ / "work");
    std::filesystem::current_path(base_ / "work");
    cwd_ = current_directory_path();
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(base_);
  }
  std::filesystem::path old_, base_;
  std::string cwd_;  // e.g. /tmp/cellvane-fn-123/work
};

struct Case {
  const char* path;
  bool is_dir;
  const char* dir;  // "$" stands for the current directory
  const char* name;
  const char* ext;
  bool valid;
};

std::string expand(const std::string& s, const std::string& cwd) {
  std::string out = s;
  const auto p = out.find('$');
  if (p != std::string::npos) out.replace(p, 1, cwd);
  return out;
}

TEST_F(InWorkDir, PathConstructorTable) {
  const std::string parent = cwd_.substr(0, cwd_.rfind('/'));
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
      {"/a/b//../c", false, "/a/b/", "c", "", true},  // ".." folds before doubled separators
      {"/../x", false, "/", "x", "", true},
      {"x/../y", false, "$/x/", "y", "", true},  // ".." with no opening separator is dropped
      {"/a/./b/f", false, "/a/b/", "f", "", true},
      {"/data/", false, "$/", "unknown", ".dtx", false},
      {"/data", true, "/data/", "", "", true},
      {"/a.b.dtx", false, "/", "a.b", ".dtx", true},
      {"/d/.profile", false, "/d/", ".profile", "", true},
      {"/my.dir/readme", false, "/my.dir/", "readme", "", true},
      {"/home/jo-ann/~x[1]/\xe9t\xe9.dtx", false, "/home/jo-ann/~x[1]/", "\xe9t\xe9", ".dtx", true},
      {"C:/x:y/f.dtx", false, "$/C:/x:y/", "f", ".dtx", true},  // colon is ordinary: relative
      {"/data/b\x01s.dtx", false, "$/", "unknown", ".dtx", false},
      {"", false, "$/", "unknown", ".dtx", false},
      {"   ", false, "$/", "unknown", ".dtx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Rfn_Filename f(c.path, ".dtx", c.is_dir);
    EXPECT_EQ(f.drive, "");
    EXPECT_EQ(f.dir, expand(c.dir, cwd_));
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.ext, c.ext);
    EXPECT_EQ(f.valid, c.valid);
    EXPECT_EQ(f.full_path(), f.dir + f.name + f.ext);
  }
  const Rfn_Filename up("../bs.dtx", ".dtx", false);
  EXPECT_EQ(up.dir, parent + "/");
  EXPECT_EQ(up.name, "bs");
}

TEST_F(InWorkDir, RootAsCurrentDirectory) {
  std::filesystem::current_path("/");
  const Rfn_Filename root("./", "", true);
  EXPECT_EQ(root.dir, "/");
  EXPECT_EQ(root.name, "");
  const Rfn_Filename bad("\x02", ".drx", false);
  EXPECT_EQ(bad.full_path(), "/unknown.drx");
  EXPECT_FALSE(bad.valid);
}

TEST(Filename, FourPartConstructorAppendsSeparator) {
  const Rfn_Filename a("", "/data", "bs", ".dtx");
  EXPECT_EQ(a.dir, "/data/");
  EXPECT_EQ(a.full_path(), "/data/bs.dtx");
  const Rfn_Filename b("", "", "bs", ".dtx");
  EXPECT_EQ(b.dir, "");
  EXPECT_TRUE(b.valid);
}

TEST(Filename, HelperTable) {
  EXPECT_TRUE(has_drive_prefix("/x"));
  EXPECT_TRUE(has_drive_prefix("\\x"));
  EXPECT_FALSE(has_drive_prefix("D:x"));
  EXPECT_FALSE(has_drive_prefix("x"));
  EXPECT_FALSE(has_drive_prefix(""));
  const std::pair<const char*, const char*> parents[] = {{"/a/b/", "/a"}, {"/a/", ""}, {"/", ""}};
  for (const auto& [in, out] : parents) {
    std::string d = in;
    parent_directory(d);
    EXPECT_EQ(d, out) << in;
  }
  std::string s = " \t\r\nname ";
  trim_leading_blanks(s);
  EXPECT_EQ(s, "name ");
  EXPECT_EQ(path_separator(), "/");
}

}  // namespace
