// The path-loss coverage map of the sample city around a central station, R = 150 (a 300 by 300
// block): cells per second with the rays on one thread and shared among all cores.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <thread>

#include "maps/terrain.h"
#include "network/station.h"
#include "propagation/coverage.h"
#include "propagation/xia_bertoni.h"

namespace {

struct sample_city {
  Rfn_Terrain* terrain = new Rfn_Terrain();
  Rfn_Tx station;
  sample_city() {
    terrain->load(std::string(CELLVANE_SOURCE_DIR) + "/examples/terrain.map");
    std::fflush(stdout);
    station.position = kit::d3_point(1229.2, 1473.6, 35.0);  // BS0002 of the sample stations
    if (terrain->loaded()) station.locate(terrain->grid());
  }
};

sample_city& city() {
  static sample_city c;
  return c;
}

void BM_CoverageMap(benchmark::State& state) {
  sample_city& c = city();
  if (!c.terrain->loaded()) {
    state.SkipWithError("the sample city's terrain cannot be read");
    return;
  }
  const unsigned threads = state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency())
                                               : static_cast<unsigned>(state.range(0));
  const Rfn_CellBlock block = coverage_block(c.terrain->grid(), c.station.cell_x, c.station.cell_y, 150);
  const Rfn_Grid unit(block.width(), block.height(), 0.0, 0.0, 1.0, 1.0, 1.0);
  const Rfn_XiaBertoniParameters model = xia_bertoni_parameters(Rfn_PlannerParameters());
  for (auto _ : state) {
    auto* map = new Rfn_Coverage(unit);
    Rfn_Rx probe;
    compute_coverage(*map, *c.terrain, model, c.station, probe, block, true, threads);
    benchmark::DoNotOptimize(map->values.data);
    map->unref();
  }
  state.counters["threads"] = threads;
  state.counters["cells/s"] = benchmark::Counter(static_cast<double>(block.width()) * block.height() *
                                                 static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
// 1: one thread; 0: as many as the machine has cores.
BENCHMARK(BM_CoverageMap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
