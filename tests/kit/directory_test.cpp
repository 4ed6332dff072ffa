/*
 * Checks kit's directory helpers on a real tree made in the temporary folder: wildcard matching
 * from a table, then listing, pattern filtering and type checks, then changing the current
 * directory and back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "kit/directory.h"

namespace fs = std::filesystem;

TEST(Directory, WildcardMatching) {
  struct match_case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // The cases show that '*' also matches nothing, '?' takes exactly one character, the whole name
  // must match, and case counts.
  const match_case cases[] = {
      {"*", "anything", true},         {"*", "", true},           {"*.dtx", "bs.dtx", true},
      {"*.dtx", "bs.dtx.bak", false},  {"?s.*", "bs.dtx", true},  {"?s.*", "s.dtx", false},
      {"a*b*c", "aXXbYYc", true},      {"a*b*c", "aXXbYY", false}, {"*.DTX", "bs.dtx", false},
  };
  for (const match_case& c : cases) EXPECT_EQ(kit::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Directory, EntriesFilesAndCurrentDirectory) {
  // The process number in the name keeps parallel runs from sharing a tree.
  const fs::path dir = fs::temp_directory_path() / ("cellvane-dir-" + std::to_string(::getpid()));
  // A directory whose name fits "*.dtx", so get_files must leave it out.
  fs::create_directories(dir / "sub.dtx");
  std::ofstream(dir / "b.dtx") << "1";
  std::ofstream(dir / "a.dtx") << "1";
  std::ofstream(dir / "c.txt") << "1";

  // The entries come in name order with "." and "..", although b.dtx was made before a.dtx.
  EXPECT_EQ(kit::get_entries(dir.string()),
            (std::vector<std::string>{".", "..", "a.dtx", "b.dtx", "c.txt", "sub.dtx"}));
  EXPECT_EQ(kit::get_files(dir.string(), "*.dtx"), (std::vector<std::string>{"a.dtx", "b.dtx"}))
      << "directories are not files";
  EXPECT_TRUE(kit::is_directory(dir.string()));
  EXPECT_FALSE(kit::is_directory((dir / "a.dtx").string()));
  EXPECT_TRUE(kit::is_file((dir / "a.dtx").string()));
  EXPECT_FALSE(kit::is_file((dir / "sub.dtx").string()));
  EXPECT_TRUE(kit::get_entries((dir / "missing").string()).empty());

  const std::string before = kit::get_directory();
  ASSERT_TRUE(kit::set_directory(dir.string()));
  EXPECT_EQ(fs::path(kit::get_directory()), fs::canonical(dir));
  EXPECT_FALSE(kit::set_directory((dir / "missing").string()));
  // The old directory is restored before the tree is removed, so later tests keep their working
  // directory.
  ASSERT_TRUE(kit::set_directory(before));
  fs::remove_all(dir);
}
