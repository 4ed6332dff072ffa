// The genetic search: evaluations of the objective per second next to the plain power control
// they are built on, and one default run (30 genomes, 100 generations), with and without the
// reuse of scores of station sets already evaluated in the run.
//
// Scenarios: the sample city (examples/: 50 sites, 300 users, Xia-Bertoni over the terrain) and
// a large one (200 stations x 5000 users in 2 km x 2 km, simple model, no down-link check).
#include <benchmark/benchmark.h>

#include <ga/garandom.h>

#include <algorithm>
#include <iostream>
#include <list>
#include <memory>
#include <sstream>

#include "engine/assignment.h"
#include "engine/link_data.h"
#include "kit/services.h"
#include "search/ga_driver.h"
#include "search/ga_search.h"
#include "search/site_map.h"
#include "bench_scenarios.h"
#include "support/sample_city.h"

namespace {

struct bench_scenario {
  std::list<Rfn_Tx> candidates;
  Rfn_LinkData store;
  std::unique_ptr<Rfn_Assignment> first;  // every candidate used
  std::unique_ptr<Rfn_Assignment> problem;
  Rfn_PlannerParameters parameters;
};

void finish(bench_scenario& s) {
  s.first = std::make_unique<Rfn_Assignment>(&s.store, s.parameters.rx_objective, s.candidates);
  s.first->best_server();
  s.first->use_all();
  if (s.store.assign_power(*s.first, s.parameters.validate_downlink)) s.first->update_sums();
  s.problem = std::make_unique<Rfn_Assignment>(&s.store, s.parameters.rx_objective, s.candidates);
}

// 0: the sample city, 1: 200 x 5000.
bench_scenario& genetic_scenario(int which) {
  static std::unique_ptr<bench_scenario> made[2];
  if (made[which]) return *made[which];
  auto s = std::make_unique<bench_scenario>();
  if (which == 0) {
    sample_city city;
    if (!city.load(std::string(CELLVANE_SOURCE_DIR) + "/examples")) std::abort();
    s->candidates = city.stations;
    s->store.setup(city.stations, city.users, s->parameters, city.terrain);
    city.terrain->unref();
  } else {
    // With 25 users per station the down-link check fails for every station set; without it
    // the up-link power control decides and the search has feasible sets to find.
    s->parameters.propagation_model = 0;
    s->parameters.validate_downlink = false;
    const scenario large = make_scenario(200, 5000, nullptr);
    s->candidates = large.stations;
    s->store.setup(large.stations, large.users, s->parameters, nullptr);
  }
  finish(*s);
  made[which] = std::move(s);
  return *made[which];
}

// Thirty genomes of the run's site map started by the expert initializer.
struct genome_set {
  std::unique_ptr<MyPopulation> population;
  explicit genome_set(bench_scenario& s) {
    GAResetRNG(17);
    Rfn_SiteMap map(s.candidates, nullptr);
    map.build(false);
    population = std::make_unique<MyPopulation>(map.grid(), map.cell_index(), 30, nullptr,
                                                nullptr, nullptr);
    MyAlleleGenome::problem = s.problem.get();
    set_score_cache(false);
    ExpertInitializer(*population);
  }
  MyAlleleGenome& genome(int i) { return static_cast<MyAlleleGenome&>(population->individual(i)); }
};

// The objective on 30 genomes, without score reuse. arg: scenario.
void ObjectiveEvaluation(benchmark::State& state) {
  bench_scenario& s = genetic_scenario(static_cast<int>(state.range(0)));
  genome_set genomes(s);
  for (auto _ : state)
    for (int i = 0; i < 30; ++i) benchmark::DoNotOptimize(AssignmentObjective(genomes.genome(i)));
  state.counters["evaluations/s"] = benchmark::Counter(30, benchmark::Counter::kIsIterationInvariantRate);
  MyAlleleGenome::problem = nullptr;
  set_score_cache(true);
}

// The reference: the power control alone on the same 30 station sets.
void PowerControlOfTheSameSets(benchmark::State& state) {
  bench_scenario& s = genetic_scenario(static_cast<int>(state.range(0)));
  genome_set genomes(s);
  std::vector<std::vector<int>> sets(30);
  for (int i = 0; i < 30; ++i) {
    int count = 0;
    genomes.genome(i).activeTransmitters(sets[i], count);
  }
  MyAlleleGenome::problem = nullptr;
  set_score_cache(true);
  Rfn_Assignment& problem = *s.problem;
  for (auto _ : state)
    for (int i = 0; i < 30; ++i) {
      problem.used = sets[i];
      problem.used_count = static_cast<int>(std::count(sets[i].begin(), sets[i].end(), 1));
      benchmark::DoNotOptimize(s.store.assign_power(problem, s.store.validate));
    }
  state.counters["evaluations/s"] = benchmark::Counter(30, benchmark::Counter::kIsIterationInvariantRate);
}

// One default run. args: scenario, score reuse (1 on).
void DefaultRun(benchmark::State& state) {
  bench_scenario& s = genetic_scenario(static_cast<int>(state.range(0)));
  set_score_cache(state.range(1) != 0);
  Rfn_GASearch search;
  search.seed = 31;
  search.mutation_probability = static_cast<float>(1.0 / (1.5 * s.candidates.size()));
  long controls = 0;
  int used = 0;
  std::streambuf* out = std::cout.rdbuf();
  std::ostringstream sink;
  for (auto _ : state) {
    Rfn_Assignment best = *s.first;
    GAResetRNG(5);
    std::cout.rdbuf(sink.rdbuf());
    search.run(*s.problem, s.candidates, 0, best);
    std::cout.rdbuf(out);
    controls = objective_power_controls();
    used = best.used_count;
  }
  set_score_cache(true);
  state.counters["power_controls"] = static_cast<double>(controls);
  state.counters["stations"] = used;
  state.counters["first_stations"] = s.first->used_count;
  state.counters["first_feasible"] = s.first->succeeded ? 1 : 0;
}

}  // namespace

BENCHMARK(ObjectiveEvaluation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PowerControlOfTheSameSets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DefaultRun)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
