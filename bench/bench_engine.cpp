// The assignment engine's hot paths: the gain matrix (stations x users model evaluations) and the
// up-link power control.
//
// Scenarios: the defaults (40 stations x 400 users) and a large one (200 x 5000), with the simple
// model and with the Xia-Bertoni model over a synthetic 500 x 500-cell terrain of 4 m cells.
// Gain matrix: the plain per-pair evaluation (a virtual call per link, the profile read cell by
// cell with the plain profile forms) as the reference, then the store's computation on one
// thread and on all cores. Power control: one iteration measured by running a fixed number of
// iterations that never converge, next to one sequential pass over the gain rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <random>

#include "maps/bitvector.h"
#include "maps/clutter.h"
#include "maps/heightfield.h"
#include "maps/terrain.h"
#include "maps/terrain_writer.h"
#include "engine/assignment.h"
#include "engine/link_data.h"
#include "propagation/pathloss.h"
#include "propagation/simple_models.h"
#include "propagation/xia_bertoni.h"
#include "bench_scenarios.h"

namespace {

// A terrain of 500 x 500 cells of 4 m: building blocks of 4 to 30 m on a gentle slope.
Rfn_Terrain* bench_terrain() {
  static Rfn_Terrain* terrain = [] {
    const std::string dir =
        (std::filesystem::temp_directory_path() / "cellvane-bench-engine").string();
    std::filesystem::create_directories(dir);
    const std::string map = dir + "/city.map";
    auto building = [](std::uint32_t c, std::uint32_t r) { return c % 15 >= 4 && r % 12 >= 3; };
    height_file_layout hl;
    hl.cols = 500;
    hl.rows = 500;
    hl.xlc = 2.0;
    hl.ylc = 2.0;
    hl.gridsize = 4.0;
    write_height_file(map, hl, [building](std::uint32_t c, std::uint32_t r) {
      return static_cast<std::int16_t>((c + r) / 100 + (building(c, r) ? 4 + (c * 7 + r * 13) % 27 : 0));
    });
    clutter_file_layout cl;
    cl.cols = hl.cols;
    cl.rows = hl.rows;
    cl.x0 = 2.0;
    cl.y0 = 2.0;
    cl.cellsize = 4.0;
    write_clutter_file(clutter_file_name(map), cl, building);
    auto* t = new Rfn_Terrain();
    t->load(map);
    return t;
  }();
  return terrain;
}


void set_links_counter(benchmark::State& state, double links) {
  state.counters["links/s"] =
      benchmark::Counter(links, benchmark::Counter::kIsIterationInvariantRate);
}

// args: stations, users, model (0 simple, 1 Xia-Bertoni over the terrain)
void GainMatrixReference(benchmark::State& state) {
  const int nTx = static_cast<int>(state.range(0)), nRx = static_cast<int>(state.range(1));
  Rfn_Terrain* terrain = state.range(2) ? bench_terrain() : nullptr;
  const scenario s = make_scenario(nTx, nRx, terrain);
  Rfn_PlannerParameters p;
  std::vector<double> G(static_cast<size_t>(nTx) * nRx);
  std::vector<double> heights;
  Rfn_TxBitvector bits;
  for (auto _ : state) {
    std::unique_ptr<Rfn_PathLoss> model;
    Rfn_XiaBertoni* xb = nullptr;
    if (terrain) {
      auto m = make_xia_bertoni(terrain, xia_bertoni_parameters(p));
      xb = m.get();
      model = std::move(m);
    } else {
      model = std::make_unique<Rfn_Motorola>(p.simple_pathloss_constant, p.simple_pathloss_factor);
    }
    int i = 0;
    for (const Rfn_Tx& station : s.stations) {
      Rfn_Tx tx = station;
      if (terrain) tx.locate(terrain->grid());
      for (const Rfn_Rx& rx : s.users) {
        double g;
        if (xb) {
          std::int32_t n = 0;
          terrain->height_profile(tx.cell_x, tx.cell_y, rx.cell_x, rx.cell_y, n, heights);
          terrain->clutter_profile(tx.cell_x, tx.cell_y, rx.cell_x, rx.cell_y, bits);
          g = xb->gain_along(tx, rx, heights, bits, n);
        } else {
          g = model->gain(tx, rx);
        }
        G[static_cast<size_t>(i) * nRx + rx.number] = g;
      }
      ++i;
    }
    benchmark::DoNotOptimize(G.data());
  }
  set_links_counter(state, static_cast<double>(nTx) * nRx);
}

// args: stations, users, model, threads (0: one per core)
void GainMatrix(benchmark::State& state) {
  const int nTx = static_cast<int>(state.range(0)), nRx = static_cast<int>(state.range(1));
  Rfn_Terrain* terrain = state.range(2) ? bench_terrain() : nullptr;
  const scenario s = make_scenario(nTx, nRx, terrain);
  Rfn_PlannerParameters p;
  p.propagation_model = state.range(2) ? 1 : 0;
  Rfn_LinkData store;
  store.worker_threads = static_cast<unsigned>(state.range(3));
  store.allocate(nTx, nRx);
  for (auto _ : state) {
    store.compute_gains(s.stations, s.users, p, terrain);
    benchmark::DoNotOptimize(store.gain.row(0));
  }
  set_links_counter(state, static_cast<double>(nTx) * nRx);
}

// The limit of the gain matrix over the terrain: the same lines of cells (every link within the
// maximum cell radius) walked over plain row-major arrays of heights and building bytes, summing
// what it reads. Counter "cells/s": walked cells per second.
void TerrainWalkLimit(benchmark::State& state) {
  const int nTx = static_cast<int>(state.range(0)), nRx = static_cast<int>(state.range(1));
  Rfn_Terrain* terrain = bench_terrain();
  const scenario s = make_scenario(nTx, nRx, terrain);
  Rfn_PlannerParameters p;
  const Rfn_Grid& grid = terrain->grid();
  const std::uint32_t nx = grid.nx, ny = grid.ny;
  std::vector<std::int16_t> heights(static_cast<size_t>(nx) * ny);
  std::vector<std::uint8_t> flags(heights.size());
  for (std::uint32_t y = 0; y < ny; ++y)
    for (std::uint32_t x = 0; x < nx; ++x) {
      heights[static_cast<size_t>(y) * nx + x] = terrain->heightfield->height_at(x, y);
      flags[static_cast<size_t>(y) * nx + x] = terrain->is_outdoor(static_cast<std::int32_t>(x),
                                                                   static_cast<std::int32_t>(y)) ? 0 : 1;
    }
  std::vector<Rfn_Tx> located;
  for (const Rfn_Tx& station : s.stations) {
    located.push_back(station);
    located.back().locate(grid);
  }
  double cells = 0.0;
  for (auto _ : state) {
    double height_sum = 0.0;
    std::int64_t building_sum = 0;
    std::int64_t walked = 0;
    for (const Rfn_Tx& tx : located) {
      for (const Rfn_Rx& rx : s.users) {
        const double R = std::max(tx.planar_position().distance(rx.planar_position()), min_link_distance);
        if (R > p.max_cell_radius) continue;
        Rfn_LineSteps walk(tx.cell_x, tx.cell_y, rx.cell_x, rx.cell_y);
        std::int32_t x = tx.cell_x, y = tx.cell_y;
        for (std::uint32_t k = 0; k < walk.steps; ++k) {
          const size_t at = static_cast<size_t>(y) * nx + x;
          height_sum += heights[at];
          building_sum += flags[at];
          walk.advance(x, y);
        }
        walked += walk.steps;
      }
    }
    benchmark::DoNotOptimize(height_sum);
    benchmark::DoNotOptimize(building_sum);
    cells = static_cast<double>(walked);
  }
  state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
  set_links_counter(state, static_cast<double>(nTx) * nRx);
}

// A store set up with the simple model, kept from one benchmark to the next of the same size.
Rfn_LinkData& power_control_store(int nTx, int nRx) {
  static Rfn_LinkData store;
  static int set_for = -1;
  if (set_for != nTx * 100000 + nRx) {
    const scenario s = make_scenario(nTx, nRx, nullptr);
    Rfn_PlannerParameters p;
    p.propagation_model = 0;
    store.setup(s.stations, s.users, p, nullptr);
    set_for = nTx * 100000 + nRx;
  }
  return store;
}

std::list<Rfn_Tx> numbered_candidates(int nTx) {
  std::list<Rfn_Tx> candidates(nTx);
  int i = 0;
  for (Rfn_Tx& tx : candidates) tx.number = i++;
  return candidates;
}

// One sequential pass over the used gain rows: eight independent sums, so the pass runs at the
// speed the memory delivers.
void GainPass(benchmark::State& state) {
  const int nTx = static_cast<int>(state.range(0)), nRx = static_cast<int>(state.range(1));
  Rfn_LinkData& store = power_control_store(nTx, nRx);
  for (auto _ : state) {
    double s[8] = {};
    for (int i = 0; i < nTx; ++i) {
      const double* g = store.gain.row(i);
      int j = 0;
      for (; j + 8 <= nRx; j += 8)
        for (int l = 0; l < 8; ++l) s[l] += g[j + l];
      for (; j < nRx; ++j) s[0] += g[j];
    }
    benchmark::DoNotOptimize(s);
  }
  set_links_counter(state, static_cast<double>(nTx) * nRx);
}

// Sums of two rows in sixteen independent lanes each, with the widest vectors the processor has.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void add_rows(const double* __restrict g, const double* __restrict u, int n, double* __restrict s,
              double* __restrict t) {
  int j = 0;
  for (; j + 16 <= n; j += 16)
    for (int l = 0; l < 16; ++l) {
      s[l] += g[j + l];
      t[l] += u[j + l];
    }
  for (; j < n; ++j) s[0] += g[j] + u[j];
}

// The memory floor of a power-control iteration: one sequential pass over G and ul/G together
// (16 bytes per link), sixteen independent sums per matrix.
void GainRatioPass(benchmark::State& state) {
  const int nTx = static_cast<int>(state.range(0)), nRx = static_cast<int>(state.range(1));
  Rfn_LinkData& store = power_control_store(nTx, nRx);
  for (auto _ : state) {
    double s[16] = {}, t[16] = {};
    for (int i = 0; i < nTx; ++i) add_rows(store.gain.row(i), store.ul_over_gain.row(i), nRx, s, t);
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(t);
  }
  set_links_counter(state, static_cast<double>(nTx) * nRx);
}

// Iterations that never converge (tolerance 1) and never stop early (from the maximum powers):
// exactly ten per call. args: stations, users, variant (1 Jacobi, 3 Gauss-Seidel), threads (0: one
// per core; large problems only).
void PowerControlIteration(benchmark::State& state) {
  const int nTx = static_cast<int>(state.range(0)), nRx = static_cast<int>(state.range(1));
  Rfn_LinkData& store = power_control_store(nTx, nRx);
  store.variant = static_cast<int>(state.range(2));
  store.worker_threads = static_cast<unsigned>(state.range(3));
  store.tolerance = 1.0;
  store.max_iterations = 10;
  Rfn_Assignment record(&store, 1, numbered_candidates(nTx));
  for (auto _ : state) benchmark::DoNotOptimize(store.assign_power(record, false));
  state.SetItemsProcessed(state.iterations() * 10);
  state.counters["iterations/s"] =
      benchmark::Counter(10.0, benchmark::Counter::kIsIterationInvariantRate);
  set_links_counter(state, 10.0 * nTx * nRx);
  store.variant = 0;
  store.worker_threads = 0;
}

// A whole power control as the controller runs it: variant 0, default tolerance and limit, with
// the down-link check.
void PowerControlCall(benchmark::State& state) {
  const int nTx = static_cast<int>(state.range(0)), nRx = static_cast<int>(state.range(1));
  Rfn_LinkData& store = power_control_store(nTx, nRx);
  Rfn_PlannerParameters p;
  store.variant = 0;
  store.tolerance = p.tolerance;
  store.max_iterations = p.max_iterations;
  store.validate = true;
  Rfn_Assignment record(&store, 1, numbered_candidates(nTx));
  Rfn_Statistic statistic;
  bool ok = false;
  for (auto _ : state) {
    ok = store.assign_power(record, true, &statistic);
    benchmark::DoNotOptimize(ok);
  }
  state.counters["ok"] = ok;
  state.counters["iterations/call"] = statistic.count > 0 ? statistic.sum / statistic.count : 0;
}

// Peak resident memory since the last reset [bytes] (Linux; 0 elsewhere). Writing "5" to
// clear_refs resets the peak to the current resident size.
double resident_bytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::strlen(field), nullptr) * 1024.0;
  return 0.0;
}

void reset_peak_resident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Compute Assignment as the controller runs it, without a terrain: the store's set-up (simple
// model), a record at the best servers with every candidate used, the power control with the
// down-link check and the sums. A fresh store per run (as at the program's first computation);
// "peak bytes/link": the growth of the peak resident memory over the run, per link.
void ComputeAssignment(benchmark::State& state) {
  const int nTx = static_cast<int>(state.range(0)), nRx = static_cast<int>(state.range(1));
  const scenario s = make_scenario(nTx, nRx, nullptr);
  std::list<Rfn_Tx> candidates = s.stations;
  Rfn_PlannerParameters p;
  p.propagation_model = 0;
  p.validate_downlink = true;
  double peak = 0.0;
  bool ok = false;
  Rfn_Statistic statistic;
  for (auto _ : state) {
    reset_peak_resident();
    const double before = resident_bytes("VmRSS:");
    {
      Rfn_LinkData store;
      store.setup(candidates, s.users, p, nullptr);
      Rfn_Assignment record(&store, p.rx_objective, candidates);
      record.best_server();
      record.use_all();
      ok = store.assign_power(record, true, &statistic);
      if (ok) record.update_sums();
      benchmark::DoNotOptimize(record.total_ul_power);
    }
    peak = std::max(peak, resident_bytes("VmHWM:") - before);
  }
  state.counters["ok"] = ok;
  state.counters["iterations/call"] = statistic.count > 0 ? statistic.sum / statistic.count : 0;
  state.counters["peak bytes/link"] = peak / (static_cast<double>(nTx) * nRx);
}

}  // namespace

BENCHMARK(GainMatrixReference)
    ->ArgsProduct({{40}, {400}, {0, 1}})
    ->Args({200, 5000, 0})
    ->Args({200, 5000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(GainMatrix)
    ->ArgsProduct({{40}, {400}, {0, 1}, {1, 0}})
    ->ArgsProduct({{200}, {5000}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(TerrainWalkLimit)->Args({200, 5000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GainPass)->Args({40, 400})->Args({200, 5000})->Unit(benchmark::kMicrosecond);
BENCHMARK(GainRatioPass)->Args({200, 5000})->Args({1000, 20000})->Unit(benchmark::kMicrosecond);
BENCHMARK(PowerControlIteration)
    ->ArgsProduct({{40}, {400}, {1, 3}, {1}})
    ->Args({200, 5000, 1, 1})
    ->ArgsProduct({{1000}, {20000}, {1}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(PowerControlCall)->Args({40, 400})->Args({200, 5000})->Unit(benchmark::kMicrosecond);
BENCHMARK(ComputeAssignment)->Args({500, 20000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
