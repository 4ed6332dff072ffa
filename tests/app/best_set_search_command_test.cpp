// "Best-set search algorithm" end to end on the sample city: the real program on the scripted
// backend loads the terrain and the stations through the File menu and runs the command from the
// Run menu with four tries and four validation runs per set (set on the controller; the dialog
// comes later). The users are drawn uniformly from seeded sources, so the run is reproducible.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/planner.h"
#include "app/program.h"
#include "kit/scripted_backend.h"
#include "kit/window.h"
#include "support/program_backend.h"

namespace {

std::vector<std::string> with_prefix(const kit::scripted_backend& b, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : b.transcript())
    if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
  return out;
}

class BestSetSearchCommand : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = planner; }
  void TearDown() override {
    planner.delete_assignment();
    planner.stations.clear();
    planner.users.clear();
    planner.remove_terrain();
    static_cast<Rfn_PlannerParameters&>(planner) = saved_;
  }
  Rfn_PlannerParameters saved_;
};

TEST_F(BestSetSearchCommand, SampleCityEndsWithItsReportAndMarksTheAcceptedSet) {
  kit::scripted_backend& backend = program_backend();
  planner.search_tries = 4;
  planner.validation_tries = 4;
  planner.validation_requirement = 0.75;
  planner.user_region = Rfn_RandomPoints(200.0, 1800.0, 200.0, 1800.0, 300);
  planner.user_region.x_source.set_seed(11);
  planner.user_region.y_source.set_seed(12);
  const std::string examples = std::string(CELLVANE_SOURCE_DIR) + "/examples/";
  const std::vector<std::string> script = {"menu File/Load terrain", "file " + examples + "terrain.map",
                                           "menu File/Load base stations", "file " + examples + "bs.dtx",
                                           "menu Run/Best-set search algorithm", "ack", "menu Exit"};
  for (const std::string& line : script)
    ASSERT_TRUE(backend.queue_line(line)) << line;
  testing::internal::CaptureStdout();  // the terrain's line ends, the searches' power sums
  EXPECT_EQ(cellvane_main(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(backend.pending(), 0u);

  // The report names the accepted set's size; exactly those stations are selected, every other
  // candidate is marked not selected.
  const std::string message = backend.last_message();
  int percent_whole = 0, percent_cents = 0, size = 0, avg = 0;
  ASSERT_EQ(std::sscanf(message.c_str(),
                        "Validation yielded %d.%d%% with %d base stations. The average number of base stations in "
                        "the search was %d.",
                        &percent_whole, &percent_cents, &size, &avg),
            4)
      << message;
  EXPECT_GE(percent_whole, 50);
  EXPECT_GT(size, 0);
  EXPECT_GT(avg, 0);
  int selected = 0;
  for (const Rfn_Tx& s : planner.stations) {
    EXPECT_TRUE(s.status == tx_selected || s.status == tx_not_selected || s.status == tx_excluded) << s.number;
    selected += s.status == tx_selected;
  }
  EXPECT_EQ(selected, size);
  EXPECT_EQ(planner.assignment, nullptr);
  EXPECT_FALSE(planner.users.empty());  // the last user set generated stays
  EXPECT_TRUE(planner.window->panel_enabled());

  // Each try shows its assignment over all candidates; then the bisection validates sets of
  // stations, the first of avg stations, one of them the reported set.
  int all_found = 0;
  std::vector<int> sizes;  // of the validated sets, once per set
  for (const std::string& s : with_prefix(backend, "status: ")) {
    all_found += s == " Assignment with all base stations found.";
    int q = 0, left = 0, fails = 0;
    if (std::sscanf(s.c_str(), " Assignment with all BS found (%d,%d,%d).", &q, &left, &fails) == 3 ||
        std::sscanf(s.c_str(), " No assignment with all BS possible (%d,%d,%d).", &q, &left, &fails) == 3) {
      if (left == planner.validation_tries - 1) sizes.push_back(q);
    }
  }
  EXPECT_EQ(all_found, planner.search_tries);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.front(), avg);
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), size), sizes.end());
  EXPECT_GT(sizes.size(), 2u) << "the bisection goes up and down the ranking";
}

}  // namespace
