// "Simple search algorithm" on a host that computes its assignments as the controller does (simple
// propagation model, no terrain): the refusals, the final message with its colour escapes, the
// marks asked for and the best assignment left in the host for "Store assignment".
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/assignment.h"
#include "engine/link_data.h"
#include "kit/format.h"
#include "search/ga_search.h"
#include "search/run_commands.h"
#include "support/recording_services.h"
#include "support/search_host.h"
#include "support/stations.h"

namespace {

// The controller's part of the command: the candidates, a store set up for them and the
// power-controlled assignment with every candidate used.
class command_host final : public search_host {
 public:
  bool has_stations_and_users() const override { return !stations.empty() && !users.empty(); }
  Rfn_Computed compute_assignment(std::list<Rfn_Tx>& candidates, int& nfixed) override {
    nfixed = this->candidates(candidates);
    best.reset();
    if (candidates.empty()) return Rfn_Computed::impossible;
    store.setup(candidates, users, params, nullptr);
    best = std::make_unique<Rfn_Assignment>(&store, params.rx_objective, candidates);
    best->best_server();
    best->use_all();
    if (!store.assign_power(*best, params.validate_downlink)) return Rfn_Computed::impossible;
    best->update_sums();
    return Rfn_Computed::found;
  }
  void mark_used_stations() override { ++marks; }

  std::list<Rfn_Rx> users;
  Rfn_LinkData store;
  int marks = 0;
};

// Two groups of three stations 2 km apart, four users near each group.
class SimpleSearchCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.params.propagation_model = 0;
    host_.stations = {station_at(0, 0, 0),    station_at(30, 0, 1),    station_at(0, 30, 2),
                      station_at(2000, 0, 3), station_at(2030, 0, 4), station_at(2000, 30, 5)};
    host_.users = {user_at(10, 10, 0),   user_at(-20, 15, 1),   user_at(25, -10, 2),   user_at(5, 40, 3),
                   user_at(2010, 10, 4), user_at(1980, 15, 5), user_at(2025, -10, 6), user_at(2005, 40, 7)};
  }

  // The final message for a result, from the host's assignment.
  std::string final_message(bool optimum) const {
    const Rfn_Assignment& a = *host_.best;
    return std::string(optimum ? "Optimum found: " : "Best solution found so far: ") +
           kit::format("\\red %d \\blue base stations and ", a.used_count) +
           kit::format("\\red %e \\blue [W] uplink power sum.", a.total_ul_power) +
           (optimum ? " For more details store and see the assignment file."
                    : " For more details store and examine the assignment file.");
  }

  command_host host_;
};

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
    host_.params.search_algorithm = c.algorithm;
    host_.params.max_stagnation = c.stagnation;
    host_.marks = 0;
    host_.ga.mutation_probability = 0.5f;
    host_.ga.seed = 8;  // a repeatable genetic run
    recording_services ui;
    testing::internal::CaptureStdout();
    simple_search_command(host_);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(host_.best, nullptr);
    EXPECT_EQ(host_.best->used_count, c.used);
    ASSERT_FALSE(ui.status_texts.empty());
    EXPECT_EQ(ui.status_texts.front(), " Assignment with all base stations found.");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages.back(), final_message(c.optimum));
    EXPECT_EQ(host_.ga.mutation_probability, c.algorithm == 1 ? static_cast<float>(1.0 / 9.0) : 0.5f);
    EXPECT_EQ(host_.marks, 1);
    // One station of each group serves its users.
    for (int j = 0; j < 8; ++j) {
      const int station = host_.best->used_station[host_.best->serving[j]];
      EXPECT_EQ(station / 3, j / 4) << "user " << j;
    }
    EXPECT_EQ(out.find("power sum: ") != std::string::npos, c.used < 6);
  }
}

TEST_F(SimpleSearchCommand, FixedStationsStayAndOnlyFixedIsNothingToDo) {
  host_.params.max_stagnation = 0;
  host_.stations.front().status = tx_fixed;
  {
    recording_services ui;
    testing::internal::CaptureStdout();
    simple_search_command(host_);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages.back(), final_message(true));
    // Candidates in station order, the fixed one first: it stays, station 3 serves the far group.
    EXPECT_EQ(host_.best->used, (std::vector<int>{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(host_.marks, 1);
  }
  for (Rfn_Tx& s : host_.stations) s.status = tx_fixed;
  recording_services ui;
  simple_search_command(host_);
  EXPECT_EQ(ui.status_texts, (std::vector<std::string>{" Assignment with all base stations found."}));
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"All base stations are fixed. Nothing to do?"}));
  ASSERT_NE(host_.best, nullptr);
  EXPECT_EQ(host_.best->used_count, 6);
  EXPECT_EQ(host_.marks, 1) << "no marks when nothing was searched";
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
    SetUp();
    if (!c.users) host_.users.clear();
    if (c.excluded)
      for (Rfn_Tx& s : host_.stations) s.status = tx_excluded;
    recording_services ui;
    simple_search_command(host_);
    EXPECT_EQ(ui.messages, (std::vector<std::string>{c.message}));
    EXPECT_TRUE(ui.status_texts.empty());
    EXPECT_EQ(host_.best, nullptr);
    EXPECT_EQ(host_.marks, 0);
  }
}

}  // namespace
