// The genetic search's objective, population initializer, terminators, the algorithm built
// from the settings record and the generation loop.
#include <gtest/gtest.h>

#include <ga/GAIncGA.h>
#include <ga/GASStateGA.h>
#include <ga/GASimpleGA.h>
#include <ga/garandom.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include "kit/format.h"
#include "search/ga_driver.h"
#include "search/ga_search.h"
#include "search/search_fixtures.h"
#include "support/recording_services.h"

namespace fs = std::filesystem;

namespace {

// Recording services whose stop prompt answers yes after `stop_after` polls (never when < 0).
class stopping_services final : public kit::services {
 public:
  explicit stopping_services(int stop_after) : stop_after_(stop_after) {
    previous_ = kit::install_services(this);
  }
  ~stopping_services() override { kit::install_services(previous_); }
  void message(const std::string& text) override { messages.push_back(text); }
  bool confirm(const std::string&) override { return false; }
  void status(const std::string& text) override { status_texts.push_back(text); }
  void redraw() override { ++redraws; }
  bool read_click(const std::string&, kit::point&) override { return false; }
  bool stop_requested() override { return stop_after_ >= 0 && polls++ >= stop_after_; }
  std::vector<std::string> messages, status_texts;
  int polls = 0, redraws = 0;

 private:
  int stop_after_;
  kit::services* previous_ = nullptr;
};

// A working directory of its own for the test's lifetime.
class temporary_directory {
 public:
  temporary_directory()
      : path_(fs::temp_directory_path() / ("cellvane-ga-" + std::to_string(::getpid()))),
        previous_(fs::current_path()) {
    fs::remove_all(path_);
    fs::create_directories(path_);
    fs::current_path(path_);
  }
  ~temporary_directory() {
    fs::current_path(previous_);
    fs::remove_all(path_);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_, previous_;
};

// The settings record with its defaults and a fixed seed; restores the global record's seed.
struct fixed_seed {
  explicit fixed_seed(Rfn_GASearch& s, unsigned seed) : search(s) { search.seed = seed; }
  ~fixed_seed() { search.seed = 0; }
  Rfn_GASearch& search;
};

struct run_outcome {
  int result;
  int used_count;
  double total;
  std::vector<int> used;
  std::vector<std::string> status;
  std::string out;
};

run_outcome run_once(Rfn_GASearch& search, search_scenario& s, int try_number = 0) {
  stopping_services ui(-1);
  GAResetRNG(99);
  testing::internal::CaptureStdout();
  const int r = search.run(*s.problem, s.candidates, try_number, *s.best);
  return {r, s.best->used_count, s.best->total_ul_power, s.best->used, ui.status_texts,
          testing::internal::GetCapturedStdout()};
}

}  // namespace

TEST(GeneticSearch, RecordDefaults) {
  Rfn_GASearch r;
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(r.mutation_probability, 0.05f);
  EXPECT_EQ(r.mutator, 1);
  EXPECT_EQ(r.crossover_probability, 0.9f);
  EXPECT_EQ(r.crossover, 4);
  EXPECT_EQ(r.population_size, 30);
  EXPECT_EQ(r.initializer, 1);
  EXPECT_EQ(r.termination, 0);
  EXPECT_EQ(r.generations, 100);
  EXPECT_EQ(r.scaling, 1);
  EXPECT_EQ(r.selection, 1);
  EXPECT_FALSE(r.statistics);
  EXPECT_EQ(r.score_file, "statistics.ga");
  EXPECT_EQ(r.seed, 0u);
}

TEST(GeneticSearch, ObjectiveScoresStationsPlusPowerOrInfeasible) {
  search_scenario s(8, 40, 1000.0, 3);
  ASSERT_TRUE(s.all_feasible);
  Rfn_SiteMap map(s.candidates, nullptr);
  GAResetRNG(1);
  map.build(false);
  MyPopulation pop(map.grid(), map.cell_index(), 1, nullptr, nullptr, nullptr);
  MyAlleleGenome::problem = s.problem.get();
  auto& g = static_cast<MyAlleleGenome&>(pop.individual(0));
  // No station on: infeasible, candidate count + 1.
  EXPECT_EQ(AssignmentObjective(g), 9.0f);
  EXPECT_FALSE(g.feasible());
  // Every station on: the count plus the power objective of the all-candidates assignment.
  for (int i = 0; i < g.width() * g.height(); ++i)
    if (MyAlleleGenome::alleleCount(i) > 1) g.setGene(i % g.width(), i / g.width(), allele_on);
  const float score = AssignmentObjective(g);
  EXPECT_TRUE(g.feasible());
  EXPECT_EQ(g.activeCount(), 8);
  EXPECT_EQ(score, static_cast<float>(8 + s.best->objective()));
  EXPECT_EQ(AssignmentObjective(g), score);  // the second time from the cache
  MyAlleleGenome::problem = nullptr;
  clear_score_cache();
}

TEST(GeneticSearch, ExpertInitializerBisectsOnTheShareOfStationsOn) {
  // Ten stations; a genome is feasible when at least `needed` stations are on. The probes
  // record the most stations any genome of each trial had on.
  struct probe_case {
    int needed;
    std::vector<int> probes;
    int final_count;
  };
  const probe_case cases[] = {
      {3, {5, 2, 3}, 3},    // feasible, infeasible, feasible: f = 0.3125
      {11, {5, 7, 8}, 9},   // never feasible: f = 0.9375
      {0, {5, 2, 1}, 0},    // always feasible: f = 0.0625
  };
  static int needed = 0;
  static std::vector<int> counts;
  auto evaluator = [](GAGenome& genome) -> float {
    auto& g = static_cast<MyAlleleGenome&>(genome);
    int count = 0;
    g.activeTransmitters(count);
    counts.push_back(count);
    g.setActiveCount(count);
    g.setFeasible(count >= needed);
    return static_cast<float>(count);
  };
  Rfn_SiteGrid grid(2, 5);
  for (int i = 0; i < 10; ++i) grid.cells[i] = i + 1;
  std::vector<int> index{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (const probe_case& c : cases) {
    needed = c.needed;
    counts.clear();
    MyPopulation pop(grid, index, 4, nullptr, nullptr, nullptr);
    for (int i = 0; i < pop.size(); ++i) pop.individual(i).evaluator(evaluator);
    GAResetRNG(21);
    ExpertInitializer(pop);
    ASSERT_EQ(counts.size(), c.probes.size() * expert_trial_size) << c.needed;
    for (size_t p = 0; p < c.probes.size(); ++p)
      EXPECT_EQ(*std::max_element(counts.begin() + p * expert_trial_size,
                                  counts.begin() + (p + 1) * expert_trial_size),
                c.probes[p])
          << c.needed << " probe " << p;
    for (int i = 0; i < pop.size(); ++i) {
      const auto& g = static_cast<const MyAlleleGenome&>(pop.individual(i));
      EXPECT_LE(g.countActive(0, 5, 0, 2), c.final_count);
    }
  }
}

TEST(GeneticSearch, PopulationConvergenceEndsARunWhoseMaximumScoreIsZero) {
  Rfn_SiteGrid grid(2, 2);
  grid.cells = {1, 2, 3, 4};
  MyPopulation pop(grid, {0, 1, 2, 3}, 4, nullptr, nullptr, nullptr);
  for (int i = 0; i < pop.size(); ++i)
    pop.individual(i).evaluator([](GAGenome&) -> float { return 0.0f; });
  GASteadyStateGA ga(pop);
  ga.set(gaNpConvergence, 0.95);
  GAResetRNG(3);
  ga.initialize(3);
  EXPECT_TRUE(MyTerminateUponPopConvergence(ga));
  EXPECT_FALSE(MyTerminateNever(ga));
  EXPECT_FALSE(MyTerminateUponConvergence(ga));  // no convergence ratio before a window
}

// Every kind, scaling, selection and termination value builds the algorithm it names, with
// the record's probabilities, minimising.
TEST(GeneticSearch, BuildGAForEverySetting) {
  search_scenario s(9, 30, 1000.0, 5);
  ASSERT_TRUE(s.all_feasible);
  temporary_directory dir;
  struct build_case {
    int kind, scaling, selection, termination;
    const char* algorithm;
    const char* scaling_name;
    const char* selector_name;
    GAGeneticAlgorithm::Terminator terminator;
  };
  const build_case cases[] = {
      {0, 0, 0, 0, "GASteadyStateGA", "GANoScaling", "GARankSelector",
       GAGeneticAlgorithm::TerminateUponGeneration},
      {1, 1, 1, 1, "GASimpleGA", "GALinearScaling", "GARouletteWheelSelector",
       MyTerminateUponConvergence},
      {2, 2, 2, 2, "GAIncrementalGA", "GASigmaTruncationScaling", "GATournamentSelector",
       MyTerminateUponPopConvergence},
      {0, 3, 3, 3, "GASteadyStateGA", "GAPowerLawScaling", "GADSSelector", MyTerminateNever},
      {1, 4, 4, 0, "GASimpleGA", "GASharing", "GASRSSelector",
       GAGeneticAlgorithm::TerminateUponGeneration},
      {2, 1, 5, 0, "GAIncrementalGA", "GALinearScaling", "GAUniformSelector",
       GAGeneticAlgorithm::TerminateUponGeneration},
  };
  for (const build_case& c : cases) {
    Rfn_GASearch search;
    fixed_seed seeded(search, 5);
    search.kind = c.kind;
    search.scaling = c.scaling;
    search.selection = c.selection;
    search.termination = c.termination;
    search.population_size = 6;
    search.mutation_probability = 0.125f;
    MyAlleleGenome::problem = s.problem.get();
    GAGeneticAlgorithm* ga = nullptr;
    search.buildGA(ga, s.candidates);
    std::unique_ptr<GAGeneticAlgorithm> owned(ga);
    ASSERT_NE(ga, nullptr);
    EXPECT_STREQ(ga->className(), c.algorithm);
    EXPECT_STREQ(ga->scaling().className(), c.scaling_name);
    EXPECT_STREQ(ga->selector().className(), c.selector_name);
    EXPECT_EQ(ga->terminator(), c.terminator);
    EXPECT_EQ(ga->pMutation(), 0.125f);
    EXPECT_EQ(ga->pCrossover(), 0.9f);
    EXPECT_EQ(ga->minimaxi(), GAGeneticAlgorithm::MINIMIZE);
    EXPECT_EQ(ga->populationSize(), 6);
    EXPECT_EQ(ga->flushFrequency(), 0);
    if (c.termination == 0) {
      EXPECT_EQ(ga->nGenerations(), 100);
    }
    if (c.termination == 1) {
      EXPECT_EQ(ga->nConvergence(), 2);
    }
    if (c.termination == 1 || c.termination == 2) {
      EXPECT_EQ(ga->pConvergence(), 0.95f);
    }
    if (c.kind == 1) {
      EXPECT_TRUE(dynamic_cast<GASimpleGA*>(ga)->elitist());
    }
    if (c.kind == 0) {
      EXPECT_EQ(dynamic_cast<GASteadyStateGA*>(ga)->pReplacement(), 0.1f);
    }
    if (c.kind == 2) {
      auto* inc = dynamic_cast<GAIncrementalGA*>(ga);
      EXPECT_EQ(inc->nOffspring(), 2);
      EXPECT_EQ(inc->replacement(), GAIncrementalGA::WORST);
    }
    // The population was initialised and evaluated.
    EXPECT_TRUE(ga->population().individual(0).score() > 0.0f);
  }
  MyAlleleGenome::problem = nullptr;
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The whole run with the defaults and a fixed seed, twice: the same result both times; the
// best assignment serves every user with no more stations than all candidates.
TEST(GeneticSearch, DefaultRunRepeatsWithAFixedSeed) {
  temporary_directory dir;
  search_scenario first(16, 60, 1500.0, 7), second(16, 60, 1500.0, 7);
  ASSERT_TRUE(first.all_feasible);
  Rfn_GASearch search;
  fixed_seed seeded(search, 12345);
  search.mutation_probability = static_cast<float>(1.0 / (1.5 * 16));
  const run_outcome a = run_once(search, first);
  const run_outcome b = run_once(search, second);
  EXPECT_EQ(a.result, 2);
  EXPECT_EQ(b.result, 2);
  EXPECT_EQ(a.used_count, b.used_count);
  EXPECT_EQ(a.total, b.total);
  EXPECT_EQ(a.used, b.used);
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.out, b.out);
  EXPECT_LT(a.used_count, 16);
  EXPECT_TRUE(first.best->succeeded);
  // The status line after the last generation, without a try prefix.
  ASSERT_FALSE(a.status.empty());
  EXPECT_EQ(a.status.back(), kit::format(" Best assignment: %d Tx, %e [W] (100 generations).",
                                         a.used_count, a.total));
  EXPECT_EQ(a.status.front().rfind(" Best assignment: ", 0), 0u);
  EXPECT_NE(a.status.front().find("(1 generations)."), std::string::npos);
  // One "power sum: " line per improvement, the last with the best total.
  EXPECT_EQ(a.out.rfind("power sum: ", 0), 0u);
  std::ostringstream last;
  last << "power sum: " << a.total << "\n";
  EXPECT_EQ(a.out.substr(a.out.size() - last.str().size()), last.str());
  // The run leaves no score file and no problem behind.
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_EQ(MyAlleleGenome::problem, nullptr);
}

TEST(GeneticSearch, TryNumberPrefixesTheStatus) {
  search_scenario s(6, 20, 800.0, 9);
  ASSERT_TRUE(s.all_feasible);
  Rfn_GASearch search;
  fixed_seed seeded(search, 3);
  search.generations = 3;
  const run_outcome r = run_once(search, s, 4);
  ASSERT_FALSE(r.status.empty());
  for (const std::string& t : r.status) EXPECT_EQ(t.rfind(" (4) Best assignment: ", 0), 0u) << t;
}

// Reusing the scores of station sets evaluated before gives the very same run.
TEST(GeneticSearch, ScoreCacheLeavesTheRunUnchanged) {
  search_scenario cached(12, 50, 1200.0, 11), plain(12, 50, 1200.0, 11);
  Rfn_GASearch search;
  fixed_seed seeded(search, 777);
  search.generations = 40;
  set_score_cache(true);
  const run_outcome a = run_once(search, cached);
  set_score_cache(false);
  const run_outcome b = run_once(search, plain);
  set_score_cache(true);
  EXPECT_EQ(a.used, b.used);
  EXPECT_EQ(a.total, b.total);
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.out, b.out);
}

TEST(GeneticSearch, StopBeforeTheFirstGenerationReturnsFourWithoutAStep) {
  search_scenario s(8, 30, 1000.0, 13);
  ASSERT_TRUE(s.all_feasible);
  const Rfn_Assignment before = *s.best;
  stopping_services ui(0);
  Rfn_GASearch search;
  fixed_seed seeded(search, 1);
  EXPECT_EQ(search.run(*s.problem, s.candidates, 0, *s.best), 4);
  EXPECT_EQ(ui.polls, 1);
  EXPECT_TRUE(ui.status_texts.empty());
  EXPECT_EQ(s.best->used, before.used);
  EXPECT_EQ(s.best->total_ul_power, before.total_ul_power);

  // A stop after three generations: three status texts, the best reached kept.
  stopping_services later(3);
  EXPECT_EQ(search.run(*s.problem, s.candidates, 0, *s.best), 4);
  EXPECT_EQ(later.status_texts.size(), 3u);
}

TEST(GeneticSearch, OneCandidateRunsNoGeneration) {
  search_scenario s(1, 10, 500.0, 15);
  ASSERT_TRUE(s.all_feasible);
  stopping_services ui(-1);
  Rfn_GASearch search;
  EXPECT_EQ(search.run(*s.problem, s.candidates, 0, *s.best), 2);
  EXPECT_EQ(ui.polls, 0);
  EXPECT_EQ(s.best->used_count, 1);
}

// Two candidates always end on a site map of one row or one column; either station alone serves
// the users, and the search switches the other one off.
TEST(GeneticSearch, TwoCandidatesCanEndWithOneStation) {
  search_scenario s(2, 10, 300.0, 21);
  ASSERT_TRUE(s.all_feasible);
  Rfn_GASearch search;
  fixed_seed seeded(search, 5);
  search.generations = 10;
  const run_outcome r = run_once(search, s);
  EXPECT_EQ(r.result, 2);
  EXPECT_EQ(r.used_count, 1);
  EXPECT_TRUE(s.best->succeeded);
}

TEST(GeneticSearch, StatisticsOnWriteTheScoreFile) {
  temporary_directory dir;
  search_scenario s(8, 30, 1000.0, 17);
  Rfn_GASearch search;
  fixed_seed seeded(search, 2);
  search.statistics = true;
  search.score_file = (dir.path() / "scores.ga").string();
  search.generations = 12;
  run_once(search, s);
  EXPECT_TRUE(fs::exists(dir.path() / "scores.ga"));
  EXPECT_GT(fs::file_size(dir.path() / "scores.ga"), 0u);
  EXPECT_FALSE(fs::exists(dir.path() / "statistics.ga"));
}
