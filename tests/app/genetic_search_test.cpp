// "Simple search algorithm" with the genetic setting on the sample city: the default run ends
// after 100 generations with a feasible assignment of no more stations than the first one, and
// the stored file serves every user.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/globals.h"
#include "app/file_commands.h"
#include "app/planner.h"
#include "engine/assignment.h"
#include "engine/link_data.h"
#include "search/run_commands.h"
#include "support/recording_services.h"
#include "support/sample_city.h"

namespace fs = std::filesystem;

TEST(GeneticSearchSampleCity, DefaultRunKeepsEveryUserServed) {
  sample_city city;
  ASSERT_TRUE(city.load(std::string(CELLVANE_SOURCE_DIR) + "/examples"));
  recording_services ui;
  planner.terrain = city.terrain;
  planner.stations = city.stations;
  planner.users = city.users;

  // The first assignment, as the command computes it, for the station count to beat.
  std::list<Rfn_Tx> candidates;
  int nfixed = 0;
  ASSERT_EQ(planner.compute_assignment(candidates, nfixed), Rfn_Computed::found);
  const int first_count = planner.assignment->used_count;

  const int saved_algorithm = planner.search_algorithm;
  planner.search_algorithm = 1;
  ga_search.seed = 4711;
  testing::internal::CaptureStdout();
  simple_search_command(planner);
  const std::string out = testing::internal::GetCapturedStdout();
  ga_search.seed = 0;
  planner.search_algorithm = saved_algorithm;

  EXPECT_EQ(ga_search.mutation_probability, static_cast<float>(1.0 / (1.5 * 50)));
  ASSERT_NE(planner.assignment, nullptr);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages.back().rfind("Best solution found so far: ", 0), 0u);
  EXPECT_NE(out.find("power sum: "), std::string::npos);
  int selected = 0;
  for (const Rfn_Tx& s : planner.stations) selected += s.status == tx_selected;
  EXPECT_EQ(selected, planner.assignment->used_count);
  EXPECT_TRUE(planner.assignment->succeeded);
  EXPECT_LE(planner.assignment->used_count, first_count);
  ASSERT_FALSE(ui.status_texts.empty());
  EXPECT_NE(ui.status_texts.back().find("(100 generations)."), std::string::npos);

  // The stored file: one line per user, each served by a used station within its power limit.
  const fs::path file = fs::temp_directory_path() / ("cellvane-ga-city-" + std::to_string(::getpid()) + ".dat");
  ASSERT_TRUE(write_assignment_to(file.string(), *planner.assignment, planner.stations));
  std::ifstream in(file);
  int users = 0;
  const double max_dbm = 10.0 * std::log10(planner.rx_max_power) + 30.0;
  bool user_section = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# rx number", 0) == 0) {
      user_section = true;
      continue;
    }
    if (line.empty() || line[0] == '#') user_section = false;
    if (!user_section) continue;
    std::istringstream fields(line);
    int rx = -1, tx = -1;
    double ul = 0.0;
    char comma = 0;
    fields >> rx >> comma >> tx >> comma >> ul;
    ASSERT_TRUE(fields) << line;
    EXPECT_GE(tx, 0) << line;
    EXPECT_LE(ul, max_dbm + 1e-9) << line;
    ++users;
  }
  EXPECT_EQ(users, static_cast<int>(planner.users.size()));
  if (!HasFailure()) fs::remove(file);

  planner.delete_assignment();
  planner.stations.clear();
  planner.users.clear();
  planner.terrain->unref();
  planner.terrain = nullptr;
}
