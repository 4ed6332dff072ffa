// "Best-set search algorithm" end to end on the sample city: the real program on the scripted
// backend loads the terrain and the stations through the File menu and runs the command from the
// Run menu with four tries and four validation runs per set (set on the controller; the dialog
// comes later). The users are drawn uniformly from seeded sources, so the run is reproducible.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/planner.h"
#include "app/program.h"
#include "kit/scripted_backend.h"
#include "kit/window.h"
#include "support/program_backend.h"
#include "support/transcript.h"

namespace {

class BestSetSearchCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = planner;
    saved_generations_ = ga_search.generations;
  }
  void TearDown() override { restore(); }
  // Nothing loaded and the parameters as they were: the state a run on the sample city starts from.
  void restore() {
    planner.delete_assignment();
    planner.stations.clear();
    planner.users.clear();
    planner.remove_terrain();
    static_cast<Rfn_PlannerParameters&>(planner) = saved_;
    ga_search.generations = saved_generations_;
    planner.refit_coordinates();  // nothing loaded: the first view again
  }
  // Loads the sample city's terrain and sites through the File menu, then runs the user's
  // actions: by default the command from the Run menu and the acknowledgement of its message.
  // Users come from seeded sources over most of the city. Returns the first transcript line of
  // the run.
  std::size_t run_on_sample_city(int tries, int validations, double requirement,
                                 const std::vector<std::string>& actions = {"menu Run/Best-set search algorithm",
                                                                            "ack"}) {
    kit::scripted_backend& backend = program_backend();
    planner.search_tries = tries;
    planner.validation_tries = validations;
    planner.validation_requirement = requirement;
    planner.user_region = Rfn_RandomPoints(200.0, 1800.0, 200.0, 1800.0, 300);
    planner.user_region.x_source.set_seed(11);
    planner.user_region.y_source.set_seed(12);
    const std::size_t from = backend.transcript().size();
    const std::string examples = std::string(CELLVANE_SOURCE_DIR) + "/examples/";
    std::vector<std::string> script = {"menu File/Load terrain", "file " + examples + "terrain.map",
                                       "menu File/Load base stations", "file " + examples + "bs.dtx"};
    script.insert(script.end(), actions.begin(), actions.end());
    script.push_back("menu Exit");
    for (const std::string& line : script) EXPECT_TRUE(backend.queue_line(line)) << line;
    testing::internal::CaptureStdout();  // the terrain's line ends, the searches' power sums
    EXPECT_EQ(cellvane_main(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(backend.pending(), 0u);
    EXPECT_EQ(planner.assignment, nullptr);
    EXPECT_FALSE(planner.users.empty());  // the last user set generated stays
    EXPECT_TRUE(planner.window->panel_enabled());
    return from;
  }
  static int selected_stations() {
    int selected = 0;
    for (const Rfn_Tx& s : planner.stations) {
      EXPECT_TRUE(s.status == tx_selected || s.status == tx_not_selected || s.status == tx_excluded) << s.number;
      selected += s.status == tx_selected;
    }
    return selected;
  }

  Rfn_PlannerParameters saved_;
  int saved_generations_ = 0;
};

TEST_F(BestSetSearchCommand, SampleCityEndsWithItsReportAndMarksTheAcceptedSet) {
  const std::size_t from = run_on_sample_city(4, 4, 0.75);
  const kit::scripted_backend& backend = program_backend();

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
  EXPECT_EQ(selected_stations(), size);

  // Each try shows its assignment over all candidates; then the bisection validates sets of
  // stations, the first of avg stations, one of them the reported set.
  int all_found = 0;
  std::vector<int> sizes;  // of the validated sets, once per set
  for (const std::string& s : with_prefix(backend, "status: ", from)) {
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

TEST_F(BestSetSearchCommand, GeneticTriesShowTheirTryNumbers) {
  planner.search_algorithm = 1;
  ga_search.generations = 10;
  const std::size_t from = run_on_sample_city(2, 2, 0.5);
  const kit::scripted_backend& backend = program_backend();
  // The genetic search's statuses of try 1 begin with "(1)", those of try 0 carry no number.
  int tries_begun = 0, numbered = 0, plain = 0;
  for (const std::string& s : with_prefix(backend, "status: ", from)) {
    tries_begun += s == " Assignment with all base stations found.";
    if (s.find("Best assignment:") == std::string::npos) continue;
    EXPECT_EQ(s.rfind(" (1) Best assignment:", 0) == 0, tries_begun == 1) << s;
    (tries_begun == 1 ? numbered : plain) += 1;
  }
  EXPECT_EQ(tries_begun, 2);
  EXPECT_GT(numbered, 0);
  EXPECT_GT(plain, 0);
  // A validated set is reported and marked, or no set passed and none is marked.
  const std::string message = backend.last_message();
  int percent = 0, cents = 0, size = 0;
  if (std::sscanf(message.c_str(), "Validation yielded %d.%d%% with %d base stations.", &percent, &cents, &size) == 3) {
    EXPECT_EQ(selected_stations(), size);
  } else {
    EXPECT_EQ(message, "Validation did not match requirements.");
    EXPECT_EQ(selected_stations(), 0);
  }
}

// The two ends without a ranking: a stop in the first try (no message), and tries none of which
// found an assignment (users too weak to reach any station: "Cannot find better subset of base
// stations."). Either way the last try's assignment is deleted and the main view is drawn again
// without its lines, every station as it was; File > Store assignment then finds nothing.
TEST_F(BestSetSearchCommand, AnEndWithoutARankingRedrawsTheViewWithoutTheAssignment) {
  struct end_case {
    const char* name;
    int tries;
    double rx_max_power;  // [W]
    std::vector<std::string> actions;
    std::vector<std::string> messages;
    int tries_without_assignment;  // " No assignment with all base stations possible." statuses
  };
  const double default_rx_max_power = planner.rx_max_power;
  const std::vector<end_case> cases = {
      {"a stop in the first try", 10, default_rx_max_power,
       {"menu Run/Best-set search algorithm", "click 100 100", "answer yes", "menu File/Store assignment", "ack"},
       {"No assignment available."}, 0},
      {"no try finds an assignment", 2, 1e-15,  // -120 dBmW
       {"menu Run/Best-set search algorithm", "ack", "menu File/Store assignment", "ack"},
       {"Cannot find better subset of base stations.", "No assignment available."}, 2},
  };
  for (const end_case& c : cases) {
    SCOPED_TRACE(c.name);
    restore();
    planner.rx_max_power = c.rx_max_power;
    const std::size_t from = run_on_sample_city(c.tries, 4, 0.75, c.actions);
    const kit::scripted_backend& backend = program_backend();
    EXPECT_EQ(with_prefix(backend, "message: ", from), c.messages);
    const std::vector<std::string> statuses = with_prefix(backend, "status: ", from);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), " No assignment with all base stations possible."),
              c.tries_without_assignment);
    int lines = 0, discs = 0;
    for (const kit::draw_op& op : kit::scripted_backend::display_list(*planner.window)) {
      lines += op.what == kit::draw_op::kind::segment && op.color == kit::pink;
      if (op.what == kit::draw_op::kind::node) {
        ++discs;
        EXPECT_EQ(op.color, kit::green) << "a usable station, not marked";
      }
    }
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(discs, static_cast<int>(planner.stations.size()));
    for (const Rfn_Tx& s : planner.stations) EXPECT_EQ(s.status, tx_usable) << s.number;
  }
}

}  // namespace
