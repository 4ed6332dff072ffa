// "Simple search algorithm" on the controller with a small scenario (simple propagation model,
// no terrain): the refusals, the final message with its colour escapes, the station marks and
// the best assignment left in the controller for "Store assignment".
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/planner.h"
#include "engine/assignment.h"
#include "kit/format.h"
#include "search/run_commands.h"
#include "support/recording_services.h"
#include "support/stations.h"

namespace {

// Collects the status of each station of the global planner in station order, so that a whole
// marking can be compared as one vector.
std::vector<int> statuses() {
  std::vector<int> out;
  for (const Rfn_Tx& s : planner.stations) out.push_back(s.status);
  return out;
}

// Two groups of three stations 2 km apart, four users near each group; the planner's parameters
// are put back afterwards.
class SimpleSearchCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the parameters part of the planner is copied into saved_, and TearDown puts back only
    // that part.
    saved_ = planner;
    planner.propagation_model = 0;
    // Station numbers run 0 to 5: stations 0-2 stand near the origin and 3-5 near x = 2000, so
    // number / 3 gives a station's group.
    planner.stations = {station_at(0, 0, 0),    station_at(30, 0, 1),    station_at(0, 30, 2),
                        station_at(2000, 0, 3), station_at(2030, 0, 4), station_at(2000, 30, 5)};
    // Users 0-3 stand near the first group and users 4-7 near the second, so j / 4 gives a user's
    // group.
    planner.users = {user_at(10, 10, 0),   user_at(-20, 15, 1),   user_at(25, -10, 2),   user_at(5, 40, 3),
                     user_at(2010, 10, 4), user_at(1980, 15, 5), user_at(2025, -10, 6), user_at(2005, 40, 7)};
  }
  void TearDown() override {
    // The assignment is deleted first so that the next test starts with none; the refusal test
    // expects a null assignment.
    planner.delete_assignment();
    planner.stations.clear();
    planner.users.clear();
    static_cast<Rfn_PlannerParameters&>(planner) = saved_;
  }

  // The final message for a result, from the controller's assignment.
  static std::string final_message(bool optimum) {
    // Reads used_count and total_ul_power from the assignment the command left, so this must only
    // be called after a run that produced one.
    const Rfn_Assignment& a = *planner.assignment;
    return std::string(optimum ? "Optimum found: " : "Best solution found so far: ") +
           kit::format("\\red %d \\blue base stations and ", a.used_count) +
           kit::format("\\red %e \\blue [W] uplink power sum.", a.total_ul_power) +
           (optimum ? " For more details store and see the assignment file."
                    : " For more details store and examine the assignment file.");
  }

  Rfn_PlannerParameters saved_;
};

// In the "unknown setting" case no station is dropped, so all six stay used and nothing containing
// "power sum: " is printed.
TEST_F(SimpleSearchCommand, SearchesMarksAndReports) {
  const struct {
    const char* what;
    int algorithm, stagnation;
    bool optimum;
    int used;
  } cases[] = {
      {"simple search to the end", 0, 0, true, 2},
      {"simple search with a stagnation limit", 0, 2, false, 2},
      {"genetic search: never an optimum", 1, 7, false, 2},
      {"unknown setting", 2, 7, false, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case resets every station to usable, because the previous run left selected and
    // not-selected marks behind.
    for (Rfn_Tx& s : planner.stations) s.status = tx_usable;
    planner.search_algorithm = c.algorithm;
    planner.max_stagnation = c.stagnation;
    // Genetic search (algorithm 1) is expected to change this to 1/9, while every other setting
    // leaves it at 0.5.
    ga_search.mutation_probability = 0.5f;
    ga_search.seed = 8;  // a repeatable genetic run
    // Created inside the loop so that each case records only its own status texts and messages.
    recording_services ui;
    testing::internal::CaptureStdout();
    simple_search_command(planner);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(planner.assignment, nullptr);
    EXPECT_EQ(planner.assignment->used_count, c.used);
    ASSERT_FALSE(ui.status_texts.empty());
    EXPECT_EQ(ui.status_texts.front(), " Assignment with all base stations found.");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages.back(), final_message(c.optimum));
    EXPECT_EQ(ga_search.mutation_probability, c.algorithm == 1 ? static_cast<float>(1.0 / 9.0) : 0.5f);
    // Used stations selected, the others not; one station of each group serves its users.
    int selected = 0;
    for (const Rfn_Tx& s : planner.stations) {
      // used is indexed by station number, and here each number matches the station's position in
      // the list.
      const bool used = planner.assignment->used[s.number] == 1;
      EXPECT_EQ(s.status, used ? tx_selected : tx_not_selected) << s.number;
      selected += used;
    }
    EXPECT_EQ(selected, c.used);
    for (int j = 0; j < 8; ++j) {
      // serving[j] indexes used_station, which gives the serving station's number. For example,
      // user 5 at (1980, 15) is in group 5 / 4 = 1, so its station must be 3, 4 or 5.
      const int station = planner.assignment->used_station[planner.assignment->serving[j]];
      EXPECT_EQ(station / 3, j / 4) << "user " << j;
    }
    EXPECT_EQ(out.find("power sum: ") != std::string::npos, c.used < 6);
    // Resetting the seed after each case leaves the global genetic search unseeded for later
    // tests.
    ga_search.seed = 0;
  }
}

TEST_F(SimpleSearchCommand, FixedStationsStayAndOnlyFixedIsNothingToDo) {
  planner.max_stagnation = 0;
  // With station 0 fixed and no stagnation limit, the search still reports an optimum: station 0
  // stays fixed, station 3 serves the second group, and every other station is not selected.
  planner.stations.front().status = tx_fixed;
  {
    recording_services ui;
    testing::internal::CaptureStdout();
    simple_search_command(planner);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages.back(), final_message(true));
    EXPECT_EQ(statuses(), (std::vector<int>{tx_fixed, tx_not_selected, tx_not_selected, tx_selected,
                                            tx_not_selected, tx_not_selected}));
  }
  // When every station is fixed, the command refuses to search but still leaves the assignment
  // with all six stations.
  for (Rfn_Tx& s : planner.stations) s.status = tx_fixed;
  recording_services ui;
  simple_search_command(planner);
  EXPECT_EQ(ui.status_texts, (std::vector<std::string>{" Assignment with all base stations found."}));
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"All base stations are fixed. Nothing to do?"}));
  ASSERT_NE(planner.assignment, nullptr);
  EXPECT_EQ(planner.assignment->used_count, 6);
}

TEST_F(SimpleSearchCommand, RefusesWithoutDataOrWithoutAFirstAssignment) {
  const struct {
    const char* what;
    bool users, excluded;
    const char* message;
  } cases[] = {
      {"no users", false, false, "No base stations or mobile users. Nothing to do?"},
      {"every station excluded", true, true, "No assignment with all base stations possible."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs again for each case to rebuild the stations and users, because the previous case
    // cleared the users or excluded the stations.
    SetUp();
    if (!c.users) planner.users.clear();
    if (c.excluded)
      for (Rfn_Tx& s : planner.stations) s.status = tx_excluded;
    recording_services ui;
    simple_search_command(planner);
    EXPECT_EQ(ui.messages, (std::vector<std::string>{c.message}));
    EXPECT_TRUE(ui.status_texts.empty());
    EXPECT_EQ(planner.assignment, nullptr);
  }
}

}  // namespace
