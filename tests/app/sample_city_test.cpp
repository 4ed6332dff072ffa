// The sample city through the real program on the scripted backend: the stored assignment file
// must equal the golden file byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SampleCity, StoredAssignmentMatchesTheGoldenFile) {
  const fs::path replay = fs::path(CELLVANE_BIN_DIR) / "cellvane-replay";
  if (!fs::exists(replay)) GTEST_SKIP() << "cellvane-replay is not built";
  const fs::path replay_dir = fs::path(CELLVANE_SOURCE_DIR) / "tests" / "replay";
  // A directory of this process's own: test runs side by side never share it.
  const fs::path dir = fs::temp_directory_path() / ("cellvane-sample-city-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path stored = dir / "as.dat";

  // The shared script, storing into this test's own directory.
  std::string script = read_all(replay_dir / "sample_city_store.replay");
  const std::string store_action = "file /dev/null";
  const std::size_t at = script.find(store_action);
  ASSERT_NE(at, std::string::npos);
  script.replace(at, store_action.size(), "file " + stored.string());
  std::ofstream(dir / "city.replay") << script;

  const std::string command = "cd '" + replay_dir.string() + "' && QT_QPA_PLATFORM=offscreen '" +
                              replay.string() + "' '" + (dir / "city.replay").string() + "' > '" +
                              (dir / "transcript.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_all(dir / "transcript.txt");
  const std::string golden = read_all(fs::path(CELLVANE_FIXTURES) / "sample_city_as.dat");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(read_all(stored), golden);
  fs::remove_all(dir);
}

}  // namespace
