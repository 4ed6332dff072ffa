// File > Mobile user distributions > IMT2000 mobile users through the real program on the
// scripted backend: nothing is written after "Cancel", and a good pair of files lists every
// generated user in test.out in the working directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/text_files.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class Imt2000Command : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(replay_)) GTEST_SKIP() << "cellvane-replay is not built";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the script in the test's own directory; the sample paths point at examples/.
  // As an ordinary user: as the unprivileged user when run as root (the test's folder is then
  // that user's).
  bool run(std::string text, bool as_ordinary_user = false) {
    const std::string from = "../../examples/";
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), examples_ + "/");
    std::ofstream(dir_ / "imt.replay") << text;
    const std::string command = "cd '" + dir_.string() + "' && " + (as_ordinary_user ? user_prefix() : "") +
                                "env QT_QPA_PLATFORM=offscreen '" + replay_.string() +
                                "' imt.replay > transcript.txt 2>&1";
    const bool ok = std::system(command.c_str()) == 0;
    transcript = lines_of(read_all(dir_ / "transcript.txt"));
    return ok;
  }
  // What runs a command as the unprivileged user, when the tests run as root.
  static std::string user_prefix() {
    if (!unprivileged::running_as_root()) return "";
    return "setpriv --reuid=" + std::to_string(unprivileged::user_id) +
           " --regid=" + std::to_string(unprivileged::user_group) + " --clear-groups ";
  }
  // True when the unprivileged user reaches the test tool and the sample files.
  static bool ordinary_user_reaches_the_program() {
    const std::string command = user_prefix() + "test -x '" + replay_.string() + "' -a -r '" + examples_ +
                                "/Entrada.ent' -a -r '" + examples_ + "/Datos.ent'";
    return std::system(command.c_str()) == 0;
  }
  // The number after the first transcript line that starts with `prefix`, or -1.
  int number_after(const std::string& prefix) const {
    for (const std::string& l : transcript)
      if (l.rfind(prefix, 0) == 0) return std::stoi(l.substr(prefix.size()));
    return -1;
  }

  static inline const fs::path replay_ = fs::path(CELLVANE_BIN_DIR) / "cellvane-replay";
  static inline const std::string examples_ = (fs::path(CELLVANE_SOURCE_DIR) / "examples").string();
  const fs::path dir_ = fs::temp_directory_path() / ("cellvane-imt-command-" + std::to_string(::getpid()));
  std::vector<std::string> transcript;
};

}  // namespace

TEST_F(Imt2000Command, CancelWritesNothing) {
  ASSERT_TRUE(run("menu File/Mobile user distributions/IMT2000 mobile users\nfile cancel\n"
                  "menu File/Mobile user distributions/IMT2000 mobile users\nfile ../../examples/Entrada.ent\n"
                  "file cancel\nmenu Exit\n"));
  EXPECT_FALSE(fs::exists(dir_ / "test.out"));
  EXPECT_EQ(number_after("n="), -1);
}

TEST_F(Imt2000Command, GoodFilesReplaceTheUsersAndListThem) {
  const fs::path script = fs::path(CELLVANE_SOURCE_DIR) / "tests" / "replay" / "imt2000_users.replay";
  ASSERT_TRUE(run(read_all(script))) << read_all(dir_ / "transcript.txt");
  const int n = number_after("n=");
  ASSERT_GT(n, 0);
  EXPECT_EQ(number_after("longit="), 5);
  const std::vector<std::string> listing = lines_of(read_all(dir_ / "test.out"));
  ASSERT_EQ(listing.size(), static_cast<std::size_t>(n / 2));
  for (const std::string& l : listing) EXPECT_EQ(l.rfind("(x,y)=(", 0), 0u) << l;
  // The main view shows one point per user.
  EXPECT_NE(std::find(transcript.begin(), transcript.end(),
                      "window: flush \"Cellvane\" " + std::to_string(n / 2 + 1) + " drawings (1 filled_rectangle, " +
                          std::to_string(n / 2) + " point)"),
            transcript.end());
}

TEST_F(Imt2000Command, DownLinkUsersOfTheFastBearersAreListedOnBearerFourUpwards) {
  std::string user_file = read_all(fs::path(examples_) / "Datos.ent");
  user_file.replace(user_file.find("Uplink"), 6, "Downlink");
  std::ofstream(dir_ / "Datos.ent") << user_file;
  ASSERT_TRUE(run("menu File/Mobile user distributions/IMT2000 mobile users\nfile ../../examples/Entrada.ent\n"
                  "file " + (dir_ / "Datos.ent").string() + "\nmenu Exit\n"))
      << read_all(dir_ / "transcript.txt");
  EXPECT_EQ(number_after("longit="), 7);
  // Bearer 4's up-link targets: 1.5 dB indoors, 2.65 dB outdoors.
  std::ostringstream in4, out4;
  in4 << std::pow(10.0, 0.15);
  out4 << std::pow(10.0, 0.265);
  int fast = 0;
  for (const std::string& l : lines_of(read_all(dir_ / "test.out"))) {
    const bool on5 = l.find("(i,j)=(4,5)") != std::string::npos, on6 = l.find("(i,j)=(4,6)") != std::string::npos;
    EXPECT_EQ(l.find("(i,j)=(5,"), std::string::npos) << l;
    EXPECT_EQ(l.find("(i,j)=(6,"), std::string::npos) << l;
    if (!on5 && !on6) continue;
    ++fast;
    EXPECT_TRUE(l.find("(u,d)=(" + in4.str() + ",") != std::string::npos ||
                l.find("(u,d)=(" + out4.str() + ",") != std::string::npos)
        << l;
  }
  EXPECT_GT(fast, 0);
}

// A listing that cannot be written is reported with its path; a named pipe nobody reads is refused
// at once instead of holding the program in the open.
TEST_F(Imt2000Command, AListingThatCannotBeWrittenIsReportedWithItsPath) {
  const struct {
    const char* name;
    void (*make)(const fs::path&);
    bool as_ordinary_user;
  } cases[] = {
      {"a directory", [](const fs::path& p) { fs::create_directories(p); }, false},
      {"a named pipe without a reader", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, false},
      // The user's own listing, made read-only on purpose, stays as it is.
      {"a read-only listing",
       [](const fs::path& p) {
         std::ofstream(p) << "old listing\n";
         fs::permissions(p, fs::perms(0444));
       },
       true},
  };
  const bool reached = ordinary_user_reaches_the_program();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.as_ordinary_user && !reached) continue;
    fs::remove_all(dir_ / "test.out");
    c.make(dir_ / "test.out");
    if (c.as_ordinary_user && unprivileged::running_as_root()) {
      for (const fs::path& p : {dir_, dir_ / "test.out"}) {
        ASSERT_EQ(::chown(p.c_str(), unprivileged::user_id, unprivileged::user_group), 0);
      }
    }
    ASSERT_TRUE(run("menu File/Mobile user distributions/IMT2000 mobile users\nfile ../../examples/Entrada.ent\n"
                    "file ../../examples/Datos.ent\nack\nexpect-message Cannot write the user listing: " +
                    (dir_ / "test.out").string() + "\nmenu Exit\n",
                    c.as_ordinary_user))
        << read_all(dir_ / "transcript.txt");
    EXPECT_GT(number_after("n="), 0);
    if (c.as_ordinary_user) {
      EXPECT_EQ(read_all(dir_ / "test.out"), "old listing\n");
    }
  }
  if (!reached) GTEST_SKIP() << "the unprivileged user cannot reach " << replay_ << " and " << examples_
                             << ": the read-only listing was not tried";
}

// An old listing reached through a link is replaced whole at the link's target, keeping its
// permission bits; the link stays and no temporary file is left beside the target.
TEST_F(Imt2000Command, AnOldListingIsReplacedThroughItsLink) {
  fs::create_directories(dir_ / "kept");
  std::ofstream(dir_ / "kept" / "listing.txt") << std::string(100000, 'o') << "\n";
  fs::permissions(dir_ / "kept" / "listing.txt", fs::perms(0640));
  fs::create_symlink("kept/listing.txt", dir_ / "test.out");
  const auto inode = [&] {
    struct stat st {};
    ::stat((dir_ / "kept" / "listing.txt").c_str(), &st);
    return st.st_ino;
  };
  const auto old_inode = inode();
  ASSERT_TRUE(run("menu File/Mobile user distributions/IMT2000 mobile users\nfile ../../examples/Entrada.ent\n"
                  "file ../../examples/Datos.ent\nmenu Exit\n"))
      << read_all(dir_ / "transcript.txt");
  const int n = number_after("n=");
  ASSERT_GT(n, 0);
  ASSERT_TRUE(fs::is_symlink(dir_ / "test.out"));
  EXPECT_EQ(fs::read_symlink(dir_ / "test.out"), "kept/listing.txt");
  const std::vector<std::string> listing = lines_of(read_all(dir_ / "kept" / "listing.txt"));
  ASSERT_EQ(listing.size(), static_cast<std::size_t>(n / 2));
  for (const std::string& l : listing) EXPECT_EQ(l.rfind("(x,y)=(", 0), 0u) << l;
  EXPECT_EQ(fs::status(dir_ / "kept" / "listing.txt").permissions(), fs::perms(0640));
  EXPECT_NE(inode(), old_inode) << "replaced by a new file, not rewritten in place";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "kept"), fs::directory_iterator()), 1);
}
