// The sample city through the real program on the scripted backend (cellvane-replay): the stored
// assignment file must equal the golden file byte for byte, and the File menu's commands run in
// the menu-callback frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "maps/terrain.h"
#include "support/text_files.h"

namespace fs = std::filesystem;

namespace {

class SampleCity : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(replay_)) GTEST_SKIP() << "cellvane-replay is not built";
    // A directory of this process's own: test runs side by side never share it.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The script of tests/replay/<name>, with `from` replaced by `to` when given.
  static std::string script(const std::string& name, const std::string& from = "", const std::string& to = "") {
    std::string text = read_all(replay_dir_ / name);
    if (!from.empty()) {
      const std::size_t at = text.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
  }
  // Runs the script in tests/replay (where the sample city's paths start); true for exit code 0.
  // The transcript lines are left in `transcript`.
  bool run(const std::string& text) {
    std::ofstream(dir_ / "city.replay") << text;
    const std::string command = "cd '" + replay_dir_.string() + "' && QT_QPA_PLATFORM=offscreen '" +
                                replay_.string() + "' '" + (dir_ / "city.replay").string() + "' > '" +
                                (dir_ / "transcript.txt").string() + "' 2>&1";
    const bool ok = std::system(command.c_str()) == 0;
    std::istringstream lines(read_all(dir_ / "transcript.txt"));
    transcript.clear();
    for (std::string l; std::getline(lines, l);) transcript.push_back(l);
    return ok;
  }
  // The transcript lines after the first line equal to `line`, up to the next menu pick.
  std::vector<std::string> after(const std::string& line) const {
    std::vector<std::string> out;
    bool found = false;
    for (const std::string& l : transcript) {
      if (found && l.rfind("window: menu ", 0) == 0) break;
      if (found) out.push_back(l);
      if (l == line) found = true;
    }
    EXPECT_TRUE(found) << line;
    return out;
  }

  static inline const fs::path replay_ = fs::path(CELLVANE_BIN_DIR) / "cellvane-replay";
  static inline const fs::path replay_dir_ = fs::path(CELLVANE_SOURCE_DIR) / "tests" / "replay";
  const fs::path dir_ = fs::temp_directory_path() / ("cellvane-sample-city-" + std::to_string(::getpid()));
  std::vector<std::string> transcript;
};

TEST_F(SampleCity, StoredAssignmentMatchesTheGoldenFile) {
  const fs::path stored = dir_ / "as.dat";
  ASSERT_TRUE(run(script("sample_city_store.replay", "file /dev/null", "file " + stored.string())))
      << read_all(dir_ / "transcript.txt");
  const std::string golden = read_all(fs::path(CELLVANE_FIXTURES) / "sample_city_as.dat");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(read_all(stored), golden);
}

// The header's used-station count and, per user line, the serving station (-1: none).
struct stored_assignment {
  int used = -1;
  std::vector<int> serving;
};

stored_assignment read_stored(const std::string& text) {
  stored_assignment a;
  std::istringstream lines(text);
  const std::string used_key = "# number of tx used in assignation    : ";
  int section = 0;  // counts the separator lines; the user lines follow the second one
  for (std::string l; std::getline(lines, l);) {
    if (l.rfind(used_key, 0) == 0) a.used = std::stoi(l.substr(used_key.size()));
    if (l.rfind("# ---", 0) == 0) ++section;
    if (section == 2 && !l.empty() && l[0] != '#') {
      int user = 0, station = 0;
      char comma = 0;
      std::istringstream(l) >> user >> comma >> station;
      EXPECT_EQ(user, static_cast<int>(a.serving.size()));
      a.serving.push_back(station);
    }
  }
  return a;
}

TEST_F(SampleCity, SimpleSearchStoresFewerStationsServingEveryUser) {
  const fs::path first = dir_ / "first.dat", best = dir_ / "best.dat";
  std::string text = script("sample_city_simple_search.replay", "file /dev/null", "file " + first.string());
  const std::size_t at = text.find("file /dev/null");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, std::string("file /dev/null").size(), "file " + best.string());
  ASSERT_TRUE(run(text)) << read_all(dir_ / "transcript.txt");
  EXPECT_EQ(std::count(transcript.begin(), transcript.end(),
                       "message: Best solution found so far: 11 base stations and 2.935354e-02 [W] uplink "
                       "power sum. For more details store and examine the assignment file."),
            1);
  const stored_assignment all = read_stored(read_all(first)), found = read_stored(read_all(best));
  EXPECT_EQ(all.used, 50);
  EXPECT_EQ(found.used, 11);
  ASSERT_EQ(found.serving.size(), 300u);
  std::vector<int> stations = found.serving;
  std::sort(stations.begin(), stations.end());
  stations.erase(std::unique(stations.begin(), stations.end()), stations.end());
  EXPECT_GE(stations.front(), 0) << "a user without a station";
  EXPECT_LE(static_cast<int>(stations.size()), found.used);
}

TEST(SampleCityData, UsersStandInTheStreetsOfTheTerrain) {
  const fs::path examples = fs::path(CELLVANE_SOURCE_DIR) / "examples";
  testing::internal::CaptureStdout();  // the terrain reports the file's line ends
  auto* terrain = new Rfn_Terrain();
  terrain->load((examples / "terrain.map").string());
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(terrain->loaded());
  std::ifstream in(examples / "mu.drx");
  int users = 0;
  for (int number = 0; in >> number;) {
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(in >> x >> y);
    EXPECT_TRUE(terrain->contains({x, y}) && terrain->is_outdoor({x, y})) << number << " at " << x << " " << y;
    ++users;
  }
  EXPECT_EQ(users, 300);
  terrain->unref();
}

TEST_F(SampleCity, LoadsAndRemovesRefitAndRedrawEvenWhenCancelledStoreDoesNot) {
  ASSERT_TRUE(run(script("sample_city_files.replay"))) << read_all(dir_ / "transcript.txt");
  const std::vector<std::string> refit_and_redraw = {"window: init \"Cellvane\" x 0..100 y from 0",
                                                     "window: flush \"Cellvane\" 1 drawings (1 filled_rectangle)"};
  // With nothing loaded, a cancelled load and a removal without a terrain give the empty view.
  EXPECT_EQ(after("panel: file cancel -> Cancel"), refit_and_redraw);
  const auto last_removal = std::find(transcript.rbegin(), transcript.rend(), "window: menu File/Remove/Terrain");
  ASSERT_NE(last_removal, transcript.rend());
  const std::vector<std::string> tail(last_removal.base(), transcript.end());
  EXPECT_EQ(tail, (std::vector<std::string>{refit_and_redraw[0], refit_and_redraw[1], "window: menu Exit"}));
  // Store assignment neither refits nor redraws.
  EXPECT_EQ(after("window: menu File/Store assignment"),
            (std::vector<std::string>{"message: No assignment available."}));
}

}  // namespace
