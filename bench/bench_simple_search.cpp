// The simple search: removal sets tried per second, and the share of the search's time spent in
// the power control. The share compares a whole search with the power controls of the same sets
// run on their own (same used flags, same down-link switch), measured in the same iteration.
//
// Scenarios: the sample city of examples/ (50 sites, 300 users, Xia-Bertoni over its terrain),
// loaded by the real program on the scripted backend and computed by "Compute Assignment"; and
// 200 stations x 5000 users with the simple model. Default search settings (stagnation exponent
// 7, objective "MP"; the down-link check on in the sample city, off for the 200 x 5000 scenario,
// where no assignment with all stations passes it). The redraws and status texts go to a silent service and
// the "power sum: " lines to a null stream: only the search itself is timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <list>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/planner.h"
#include "app/program.h"
#include "engine/assignment.h"
#include "engine/link_data.h"
#include "kit/scripted_backend.h"
#include "kit/services.h"
#include "search/run_commands.h"
#include "search/simple_search.h"
#include "bench_program.h"
#include "bench_scenarios.h"
#include "support/search_host.h"

namespace {

// One problem to search: the store, the candidates and the assignment with all of them used.
struct search_problem {
  Rfn_LinkData* store = nullptr;
  std::list<Rfn_Tx> candidates;
  int nfixed = 0;
  Rfn_PlannerParameters parameters;
  std::unique_ptr<Rfn_Assignment> all_used;
};

// One set as the search ran its power control.
struct tried_set {
  std::vector<int> used;
  bool downlink = false;
};

// Silent; counts the stop polls (one per set) and, when asked, records each set tried.
class bench_services final : public silent_services {
 public:
  bool stop_requested() override {
    ++polls;
    if (record) {
      const bool downlink = host->params.validate_downlink &&
                            problem->used_count <= host->current_assignment()->used_count;
      sets.push_back({problem->used, downlink});
    }
    return false;
  }
  long polls = 0;
  bool record = false;
  const Rfn_Assignment* problem = nullptr;
  search_host* host = nullptr;
  std::vector<tried_set> sets;
};

// The sample city through the program: load terrain, sites and users, "Compute Assignment".
const search_problem& sample_city() {
  static const search_problem problem = [] {
    run_program_quietly({"menu File/Load terrain", "file " + sample_city_file("terrain.map"),
                         "menu File/Load base stations", "file " + sample_city_file("bs.dtx"),
                         "menu File/Load mobile users", "file " + sample_city_file("mu.drx"),
                         "menu Run/Compute Assignment", "menu Exit"});
    search_problem p;
    p.store = &link_data_store;
    p.parameters = planner;
    p.nfixed = planner.candidates(p.candidates);
    if (planner.assignment == nullptr) std::cerr << "sample city: no assignment\n";
    else p.all_used = std::make_unique<Rfn_Assignment>(*planner.assignment);
    return p;
  }();
  return problem;
}

// Random stations and users over the bench square, simple model, set up like the controller.
const search_problem& random_city(int nTx, int nRx) {
  static search_problem problem;
  static Rfn_LinkData store;
  if (problem.store == nullptr) {
    const scenario s = make_scenario(nTx, nRx, nullptr);
    problem.parameters.propagation_model = 0;
    // With all 200 stations on, their pilot and channel powers fail the down-link check; the
    // up-link power control alone serves everyone, so this scenario searches without the check.
    problem.parameters.validate_downlink = false;
    store.setup(s.stations, s.users, problem.parameters, nullptr);
    store.tolerance = problem.parameters.tolerance;
    store.max_iterations = static_cast<unsigned>(problem.parameters.max_iterations);
    store.validate = problem.parameters.validate_downlink;
    problem.store = &store;
    problem.candidates = s.stations;
    problem.all_used = std::make_unique<Rfn_Assignment>(&store, problem.parameters.rx_objective, s.stations);
    problem.all_used->best_server();
    if (!store.assign_power(*problem.all_used, problem.parameters.validate_downlink))
      std::cerr << "random city: no assignment with all stations\n";
    problem.all_used->update_sums();
  }
  return problem;
}

void run_search(benchmark::State& state, const search_problem& p) {
  if (!p.all_used) {
    state.SkipWithError("no assignment with all stations");
    return;
  }
  search_host host;
  host.params = p.parameters;
  bench_services ui;
  ui.host = &host;
  kit::services* previous = kit::install_services(&ui);
  null_buffer quiet;
  std::streambuf* out = std::cout.rdbuf(&quiet);

  // One run to learn the sets.
  host.best = std::make_unique<Rfn_Assignment>(*p.all_used);
  Rfn_Assignment problem(p.store, p.parameters.rx_objective, p.candidates);
  ui.problem = &problem;
  ui.record = true;
  const int result = simple_search(host, p.nfixed, problem, 0);
  ui.record = false;
  const long sets = static_cast<long>(ui.sets.size());
  const int best_used = host.best->used_count;

  Rfn_Assignment replay(p.store, p.parameters.rx_objective, p.candidates);
  double search_seconds = 0.0, power_control_seconds = 0.0;
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    *host.best = *p.all_used;
    Rfn_Assignment fresh(p.store, p.parameters.rx_objective, p.candidates);
    const auto t0 = clock::now();
    benchmark::DoNotOptimize(simple_search(host, p.nfixed, fresh, 0));
    const auto t1 = clock::now();
    for (const tried_set& s : ui.sets) {
      replay.used = s.used;
      benchmark::DoNotOptimize(p.store->assign_power(replay, s.downlink));
    }
    const auto t2 = clock::now();
    const double search = std::chrono::duration<double>(t1 - t0).count();
    search_seconds += search;
    power_control_seconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(search);
  }
  std::cout.rdbuf(out);
  kit::install_services(previous);
  state.counters["sets"] = static_cast<double>(sets);
  state.counters["sets/s"] = benchmark::Counter(static_cast<double>(sets), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["power_control_share"] = search_seconds > 0.0 ? power_control_seconds / search_seconds : 0.0;
  state.counters["result"] = result;
  state.counters["best_stations"] = best_used;
}

void SimpleSearchSampleCity(benchmark::State& state) { run_search(state, sample_city()); }

void SimpleSearchRandomCity(benchmark::State& state) {
  run_search(state, random_city(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}

}  // namespace

BENCHMARK(SimpleSearchSampleCity)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SimpleSearchRandomCity)->Args({200, 5000})->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);
