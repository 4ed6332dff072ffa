// The best-set search with scripted outcomes: the frequency ranking, the validation of one set,
// the bisection over the ranking, and the whole command on a host whose searches, user
// generations and power controls follow a script.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/assignment.h"
#include "engine/link_data.h"
#include "network/planner_parameters.h"
#include "search/best_set_ranking.h"
#include "search/best_set_search.h"
#include "search/run_commands.h"
#include "support/recording_services.h"
#include "support/search_host.h"

namespace {

using station_sets = std::vector<std::vector<int>>;

std::vector<Rfn_TxBitvector> history_of(const station_sets& sets, uint32_t n) {
  std::vector<Rfn_TxBitvector> h;
  for (const std::vector<int>& s : sets) {
    h.emplace_back(n, true);
    for (int j : s) h.back().set(static_cast<uint32_t>(j));
  }
  return h;
}

std::list<int> range_list(int n) {
  std::list<int> l;
  for (int i = 0; i < n; ++i) l.push_back(i);
  return l;
}

TEST(BestSetRanking, RanksByFrequencyTogetherWithTheStationsRankedBefore) {
  struct ranking_case {
    const char* name;
    station_sets tries;
    uint32_t n;
    std::list<int> ranking;
    int avg;
  };
  const std::vector<ranking_case> cases = {
      // After 0, stations 1, 2 and 3 are tied and 3 wins; with {0, 3} only 2 and 1 remain, each
      // once; 1 comes last through the relaxation (no try holds all of 0, 3, 2).
      {"three tries", {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}}, 4, {0, 3, 2, 1}, 3},
      // Ties go to the highest number; {3, 2} is held by one try only, so 1 and 0 come through
      // the relaxation by two missing members.
      {"ties", {{0, 1}, {2, 3}}, 4, {3, 2, 1, 0}, 2},
      // Empty entries count in the mean; unused stations are not ranked.
      {"empty tries", {{1, 3}, {}, {}}, 5, {3, 1}, 1},
      {"nothing used", {{}, {}}, 3, {}, 0},
      {"no tries", {}, 3, {}, 0},
  };
  for (const ranking_case& c : cases) {
    const std::vector<Rfn_TxBitvector> h = history_of(c.tries, c.n);
    std::list<int> ranking = {42};
    EXPECT_EQ(rank_by_frequency(h, ranking), c.avg) << c.name;
    EXPECT_EQ(ranking, c.ranking) << c.name;
  }
}

TEST(BestSetRanking, NextStationIsNoneWhenEveryUsedStationIsRanked) {
  const std::vector<Rfn_TxBitvector> h = history_of({{0, 2}, {2}}, 3);
  Rfn_TxBitvector ranked(3, true);
  std::vector<int> counts;
  EXPECT_EQ(pick_next_by_frequency(h, counts, ranked), 2);
  ranked.set(2);
  EXPECT_EQ(pick_next_by_frequency(h, counts, ranked), 0);
  ranked.set(0);
  EXPECT_EQ(pick_next_by_frequency(h, counts, ranked), -1);
}

TEST(BestSetValidation, GivesUpAsSoonAsTheRequirementCannotBeMet) {
  struct validation_case {
    const char* name;
    int runs;
    double requirement;
    std::vector<bool> outcomes;  // of the runs, in order
    double ratio;
    std::size_t runs_made;
  };
  std::vector<bool> one_failure_of_ten(10, true);
  one_failure_of_ten[1] = false;
  const std::vector<validation_case> cases = {
      {"V 4, 0.5: third failure gives up", 4, 0.5, {false, true, false, false}, 0.0, 4},
      {"V 4, 0.5: early third failure", 4, 0.5, {false, false, false, true}, 0.0, 3},
      {"V 4, 0.5: two failures pass", 4, 0.5, {false, true, false, true}, 0.5, 4},
      // The dialog's defaults: 9 of 10 meets 90 %, although 1/10 > 1 - 0.9 in binary.
      {"V 10, 90 %: one failure passes", 10, 90.0 / 100.0, one_failure_of_ten, 0.9, 10},
      {"V 10, 90 %: second failure gives up", 10, 90.0 / 100.0, {true, false, true, false, true}, 0.0, 4},
      {"V 10, 90 %: all succeed", 10, 90.0 / 100.0, std::vector<bool>(10, true), 1.0, 10},
      {"requirement 0: one of four", 4, 0.0, {false, true, false, false}, 0.25, 4},
      {"requirement 0: none of four", 4, 0.0, {false, false, false, false}, 0.0, 4},
  };
  for (const validation_case& c : cases) {
    recording_services ui;
    std::size_t made = 0;
    const double r = validation_ratio(c.runs, c.requirement, 3, [&] { return c.outcomes.at(made++); });
    EXPECT_EQ(r, c.ratio) << c.name;
    EXPECT_EQ(made, c.runs_made) << c.name;
    EXPECT_EQ(ui.status_texts.size(), made) << c.name;
  }
}

// k successes of V runs against requirements at k/V and one step of a double below and above it:
// at or below, the set passes with k/V after all V runs (a set without success returns 0);
// above, it is lost at the (V - k)-th failure and the validation ends there.
TEST(BestSetValidation, GivesUpExactlyWhenTheShareCanNoLongerReachTheRequirement) {
  for (const int runs : {1, 3, 10, 100}) {
    for (int k = 0; k <= runs; ++k) {
      const double share = static_cast<double>(k) / runs;
      for (const int side : {-1, 0, 1}) {
        const double requirement = side == 0 ? share : std::nextafter(share, side * 2.0);
        if (requirement < 0.0 || requirement > 1.0) continue;
        const bool passes = side <= 0;
        for (const bool failures_first : {true, false}) {
          SCOPED_TRACE(testing::Message() << "V " << runs << ", " << k << " successes, requirement "
                                          << (side < 0 ? "below " : side > 0 ? "above " : "at ") << share
                                          << (failures_first ? ", failures first" : ", failures last"));
          const int first_failure = failures_first ? 0 : k;
          auto fails = [&](std::size_t run) {
            return static_cast<int>(run) >= first_failure && static_cast<int>(run) < first_failure + runs - k;
          };
          recording_services ui;
          std::size_t made = 0;
          const double r = validation_ratio(runs, requirement, 3, [&] { return !fails(made++); });
          EXPECT_EQ(r, passes && k > 0 ? share : 0.0);
          // Lost at the last failure: after runs - k runs when they come first, after all when last.
          EXPECT_EQ(made, passes || !failures_first ? static_cast<std::size_t>(runs)
                                                    : static_cast<std::size_t>(runs - k));
        }
      }
    }
  }
}

TEST(BestSetValidation, StatusTextsCountTheSetTheRunsLeftAndTheFailures) {
  recording_services ui;
  const std::vector<bool> outcomes = {true, false, true};
  std::size_t made = 0;
  EXPECT_EQ(validation_ratio(3, 0.5, 7, [&] { return outcomes[made++]; }), 2.0 / 3.0);
  EXPECT_EQ(ui.status_texts, (std::vector<std::string>{" Assignment with all BS found (7,2,0).",
                                                       " No assignment with all BS possible (7,1,1).",
                                                       " Assignment with all BS found (7,0,1)."}));
}

TEST(BestSetBisection, ScriptedValidations) {
  struct bisection_case {
    const char* name;
    int ranked;  // the ranking is 0 .. ranked-1
    int avg;
    std::function<double(std::size_t)> ratio_of_size;
    std::size_t stop_before;  // validation before which the stop prompt says yes (0: never)
    Rfn_BisectionEnd end;
    int accepted;  // the accepted set is 0 .. accepted-1
    double ratio;
    std::vector<std::size_t> sizes;  // of the validated sets, in order
  };
  auto from = [](std::size_t least) {
    return [least](std::size_t size) { return size >= least ? 0.95 : 0.0; };
  };
  auto never = [](std::size_t) { return 0.0; };
  const std::vector<bisection_case> cases = {
      {"accepted start with step 1 reports at once", 4, 3, from(2), 0, Rfn_BisectionEnd::accepted, 3, 0.95, {3}},
      {"bisects down to the smallest passing prefix", 10, 3, from(5), 0, Rfn_BisectionEnd::accepted, 5, 0.95,
       {3, 7, 5, 4}},
      {"failures exhaust the ranking", 10, 3, never, 0, Rfn_BisectionEnd::not_matched, 0, 0.0, {3, 7, 9}},
      {"a stop marks the last set that passed", 10, 3, from(5), 3, Rfn_BisectionEnd::stopped, 7, 0.95, {3, 7}},
      {"a stop before any pass", 10, 3, from(5), 1, Rfn_BisectionEnd::stopped, 0, 0.0, {}},
      // Every try used the same stations: nothing is left outside the start set.
      {"all tries equal, passing", 3, 3, from(1), 0, Rfn_BisectionEnd::accepted, 3, 0.95, {3}},
      {"all tries equal, failing", 3, 3, never, 0, Rfn_BisectionEnd::not_matched, 0, 0.0, {3}},
      // A pass moves back at most the stations the set holds; the empty set is then validated.
      {"a pass empties the set", 10, 5, from(2), 0, Rfn_BisectionEnd::accepted, 2, 0.95, {5, 2, 0, 1}},
      // avg 1 and a ratio of 1 end no earlier than the other end tests say.
      {"avg 1 with every run passing", 4, 1,
       [](std::size_t size) { return size >= 1 ? 1.0 : 0.0; }, 0, Rfn_BisectionEnd::accepted, 1, 1.0, {1, 0}},
  };
  for (const bisection_case& c : cases) {
    std::vector<std::size_t> sizes;
    std::list<int> previous;
    std::size_t polls = 0;
    const Rfn_Bisection b = bisect_ranking(
        range_list(c.ranked), c.avg,
        [&](const std::list<int>& set) {
          // Always a prefix of the ranking.
          std::list<int> prefix = range_list(static_cast<int>(set.size()));
          EXPECT_EQ(set, prefix) << c.name;
          sizes.push_back(set.size());
          return c.ratio_of_size(set.size());
        },
        [&] { return ++polls == c.stop_before; });
    EXPECT_EQ(b.end, c.end) << c.name;
    EXPECT_EQ(b.accepted, range_list(c.accepted)) << c.name;
    EXPECT_EQ(b.ratio, c.ratio) << c.name;
    EXPECT_EQ(sizes, c.sizes) << c.name;
  }
}

// A host whose outcomes follow a script: every generation draws `users_per_generation()` users,
// the tries' search marks the stations of its script as used in the host's assignment, and a
// power control succeeds when the used station numbers pass `serves`.
class scripted_host final : public search_host {
 public:
  std::function<int()> users_per_generation = [] { return 5; };
  std::function<bool(const std::set<int>&)> serves = [](const std::set<int>&) { return true; };
  std::vector<std::list<int>> marked;  // the sets given to mark_best_set
  int generations = 0;
  int creations = 0;
  int refused_creation = 0;  // the creation (counted from 1) whose link data do not fit; 0: none
  bool panel_enabled = true;

  explicit scripted_host(int station_count, std::set<int> fixed = {}) {
    for (int i = 0; i < station_count; ++i) {
      Rfn_Tx s;
      s.number = i;
      s.status = fixed.count(i) != 0 ? tx_fixed : tx_usable;
      stations.push_back(s);
    }
  }

  void disable_panel() override { panel_enabled = false; }
  void enable_panel() override { panel_enabled = true; }
  bool create_assignment(std::list<Rfn_Tx>& candidate_list) override {
    ++creations;
    if (creations == refused_creation) return false;
    store_.allocate(static_cast<int>(candidate_list.size()), users_);
    best = std::make_unique<Rfn_Assignment>(&store_, 0, candidate_list);
    return true;
  }
  bool run_assignment() override {
    if (!best) return false;
    best->succeeded = serves(used_numbers(*best));
    return best->succeeded;
  }
  int generate_users() override {
    ++generations;
    users_ = users_per_generation();
    return users_;
  }
  void mark_best_set(std::list<int>& numbers) override { marked.push_back(numbers); }

  static std::set<int> used_numbers(const Rfn_Assignment& a) {
    std::set<int> s;
    for (std::size_t i = 0; i < a.used.size(); ++i)
      if (a.used[i] != 0) s.insert(a.number[i]);
    return s;
  }

 private:
  Rfn_LinkData store_;
  int users_ = 0;
};

// A per-try search that leaves the stations of its script used in the host's assignment; the
// try numbers in `stop_at` answer a stop.
struct scripted_search {
  scripted_host* host;
  std::function<std::set<int>(int)> stations_of_try;
  std::set<int> stop_at;
  std::vector<int> tries;  // the try numbers it was called with

  int operator()(int, Rfn_Assignment&, std::list<Rfn_Tx>&, int t) {
    tries.push_back(t);
    if (stop_at.count(t) != 0) return search_stopped;
    Rfn_Assignment& a = *host->best;
    const std::set<int> chosen = stations_of_try(t);
    for (std::size_t i = 0; i < a.used.size(); ++i) a.used[i] = chosen.count(a.number[i]) != 0 ? 1 : 0;
    return search_better_found;
  }
};

TEST(BestSetCommand, RefusesWithoutStationsOrWithOnlyFixedOnes) {
  struct refusal_case {
    int stations;
    std::set<int> fixed;
    const char* message;
  };
  for (const refusal_case& c : {refusal_case{0, {}, "No base stations. Nothing to do?"},
                                refusal_case{2, {0, 1}, "All base stations are fixed. Nothing to do?"}}) {
    recording_services ui;
    scripted_host host(c.stations, c.fixed);
    scripted_search search{&host, [](int) { return std::set<int>{}; }, {}, {}};
    best_set_search(host, std::ref(search));
    EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(search.tries.empty());
    EXPECT_EQ(host.generations, 0);
    EXPECT_TRUE(host.marked.empty());
    EXPECT_TRUE(host.panel_enabled);
  }
}

TEST(BestSetCommand, StopAfterThreeOfTenTriesRanksExactlyThoseTries) {
  recording_services ui;
  scripted_host host(4);
  host.params.search_tries = 10;
  host.params.validation_tries = 2;
  host.params.validation_requirement = 0.5;
  // Tries 9, 8 and 7 used {0, 1}, {0, 1}, {0, 2}; try 6 is stopped. Had the seven empty entries
  // counted, the mean would be 1 station.
  const std::vector<std::set<int>> used = {{}, {}, {}, {}, {}, {}, {}, {0, 2}, {0, 1}, {0, 1}};
  scripted_search search{&host, [&used](int t) { return used[t]; }, {6}, {}};
  best_set_search(host, std::ref(search));
  EXPECT_EQ(search.tries, (std::vector<int>{9, 8, 7, 6}));
  // Ranking 0, 1, 2 with avg 2: {0, 1} is validated, passes, and R holds one station (step 1).
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Validation yielded 100.00% with 2 base stations. The average "
                                                  "number of base stations in the search was 2."});
  EXPECT_EQ(host.marked, (std::vector<std::list<int>>{{0, 1}}));
  EXPECT_EQ(host.generations, 4 + 2);
  EXPECT_EQ(host.best, nullptr);
  EXPECT_TRUE(host.panel_enabled);
}

TEST(BestSetCommand, TryStatusTextsAndEmptyEntriesCountInTheMean) {
  recording_services ui;
  scripted_host host(3);
  host.params.search_tries = 3;
  host.params.validation_tries = 1;
  host.params.validation_requirement = 1.0;
  // Try 2 draws no users, try 1 finds no assignment with all stations, try 0 uses {1, 2}.
  int generation = 0;
  host.users_per_generation = [&generation] { return generation++ == 0 ? 0 : 5; };
  host.serves = [&generation](const std::set<int>& s) { return generation != 2 && !s.empty(); };
  scripted_search search{&host, [](int) { return std::set<int>{1, 2}; }, {}, {}};
  best_set_search(host, std::ref(search));
  EXPECT_EQ(search.tries, std::vector<int>{0});
  const std::vector<std::string> try_texts(ui.status_texts.begin(), ui.status_texts.begin() + 3);
  EXPECT_EQ(try_texts, (std::vector<std::string>{" Empty mobile user list generated ?!.",
                                                 " No assignment with all base stations possible.",
                                                 " Assignment with all base stations found."}));
  // Ranking 2, 1 (tie to the higher number) with avg ceil(2 / 3) = 1: {2} passes at once with
  // one station left in R (step 1).
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Validation yielded 100.00% with 1 base stations. The average "
                                                  "number of base stations in the search was 1."});
  EXPECT_EQ(host.marked, (std::vector<std::list<int>>{{2}}));
}

TEST(BestSetCommand, EndsWithoutRankingWhenNoTryUsedAStationOrTheOnlyTryWasStopped) {
  struct end_case {
    const char* name;
    int tries;
    std::set<int> stop_at;
    std::vector<std::string> messages;
  };
  for (const end_case& c : {end_case{"every power control fails", 3, {}, {"Cannot find better subset of base stations."}},
                            end_case{"the one try is stopped", 1, {0}, {}}}) {
    recording_services ui;
    scripted_host host(3);
    host.params.search_tries = c.tries;
    if (c.stop_at.empty()) host.serves = [](const std::set<int>&) { return false; };
    scripted_search search{&host, [](int) { return std::set<int>{0}; }, c.stop_at, {}};
    best_set_search(host, std::ref(search));
    EXPECT_EQ(ui.messages, c.messages) << c.name;
    EXPECT_TRUE(host.marked.empty()) << c.name;
    EXPECT_EQ(host.best, nullptr) << c.name;
    EXPECT_TRUE(host.panel_enabled) << c.name;
  }
}

TEST(BestSetCommand, FailedValidationStillMarksTheLastPassingSetOrNone) {
  recording_services ui;
  scripted_host host(5);
  host.params.search_tries = 2;
  host.params.validation_tries = 3;
  host.params.validation_requirement = 0.9;
  // The tries used {0, 1} and {0, 1, 2, 3}; no validation run succeeds.
  scripted_search search{&host, [](int t) { return t == 1 ? std::set<int>{0, 1} : std::set<int>{0, 1, 2, 3}; }, {}, {}};
  int power_controls = 0;
  host.serves = [&power_controls](const std::set<int>&) { return power_controls++ < 2; };
  best_set_search(host, std::ref(search));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Validation did not match requirements."});
  EXPECT_EQ(host.marked, (std::vector<std::list<int>>{{}}));
}

TEST(BestSetCommand, LinkDataThatDoNotFitInMemoryEndTheCommandAtOnce) {
  // The controller tells the user itself; the command adds no message and makes no further
  // assignment. Two tries, then validation runs of 2.
  struct memory_case {
    const char* name;
    int refused_creation;
    std::vector<int> tries;
    std::vector<std::list<int>> marked;
  };
  for (const memory_case& c : {memory_case{"second try", 2, {1}, {}},
                               memory_case{"first validation run", 3, {1, 0}, {{}}}}) {
    recording_services ui;
    scripted_host host(3);
    host.params.search_tries = 2;
    host.params.validation_tries = 2;
    host.params.validation_requirement = 0.5;
    host.refused_creation = c.refused_creation;
    scripted_search search{&host, [](int) { return std::set<int>{0, 1}; }, {}, {}};
    best_set_search(host, std::ref(search));
    EXPECT_EQ(search.tries, c.tries) << c.name;
    EXPECT_EQ(host.creations, c.refused_creation) << c.name;
    EXPECT_TRUE(ui.messages.empty()) << c.name;
    EXPECT_EQ(host.marked, c.marked) << c.name;
    EXPECT_EQ(host.best, nullptr) << c.name;
    EXPECT_TRUE(host.panel_enabled) << c.name;
  }
}

TEST(BestSetValidateSubset, UsesTheSetsStationNumbersOverTheStationsInNumberOrder) {
  recording_services ui;
  // Station 2 is fixed (first among the candidates), station 4 excluded.
  scripted_host host(5, {2});
  host.stations.back().status = tx_excluded;
  host.params.validation_tries = 4;
  host.params.validation_requirement = 0.5;
  std::vector<std::vector<int>> candidate_numbers;
  std::vector<std::set<int>> used;
  host.serves = [&](const std::set<int>& s) {
    candidate_numbers.push_back(host.best->number);
    used.push_back(s);
    return true;
  };
  bool out_of_memory = false;
  EXPECT_EQ(validate_subset(host, host.stations, {3, 1}, out_of_memory), 1.0);
  ASSERT_EQ(used.size(), 4u);
  EXPECT_EQ(candidate_numbers.front(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(used.front(), (std::set<int>{1, 3}));
  EXPECT_EQ(host.best->used_count, 2);

  // A run whose generation drew no users fails: two of four leave the set at the requirement,
  // three give up.
  int generation = 0;
  host.users_per_generation = [&generation] { return generation++ % 2 == 0 ? 0 : 5; };
  EXPECT_EQ(validate_subset(host, host.stations, {3, 1}, out_of_memory), 0.5);
  generation = 0;
  host.users_per_generation = [&generation] { return generation++ == 3 ? 5 : 0; };
  EXPECT_EQ(validate_subset(host, host.stations, {3, 1}, out_of_memory), 0.0);
  EXPECT_EQ(generation, 3);
}

}  // namespace
