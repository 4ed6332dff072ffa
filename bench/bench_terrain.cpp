// Profile walks over a terrain: the plain walks (height and clutter profiles through the grid's
// line walk and the matrix's virtual accessors) against the one-pass fast walk, on the same lines.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "maps/bitvector.h"
#include "maps/terrain.h"
#include "support/terrain_files.h"

namespace {

// Shared test data: a terrain written to a temporary directory and loaded, plus 256 random lines
// whose endpoints lie in columns 0..799 and rows 0..599.
struct bench_terrain {
  Rfn_Terrain terrain;
  std::vector<std::array<int, 4>> lines;

  bench_terrain() {
    const auto dir = std::filesystem::temp_directory_path() / "cellvane-bench-terrain";
    std::filesystem::create_directories(dir);
    const std::string map = (dir / "bench.map").string();
    // Height at cell (x, y) is (7x + 3y) mod 50, so (10, 20) gives 130 mod 50 = 30. Clutter is set
    // where x mod 11 >= 3 and y mod 9 >= 3, which repeats 8-by-6 set blocks with clear gaps three
    // cells wide.
    write_terrain_files(
        map, raster(800, 600, 0, 0, 10), [](std::uint32_t x, std::uint32_t y) { return std::int16_t((x * 7 + y * 3) % 50); },
        [](std::uint32_t x, std::uint32_t y) { return x % 11 >= 3 && y % 9 >= 3; });
    std::fflush(stdout);
    terrain.load(map);
    // The fixed seed gives both benchmarks, and every run, the same lines.
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> col(0, 799), row(0, 599);
    for (int k = 0; k < 256; ++k) lines.push_back({col(rng), row(rng), col(rng), row(rng)});
  }
};

// A function-local static is built once, on the first call. That call comes before each
// benchmark's timed loop, so writing and loading the map is never timed.
bench_terrain& fixture() {
  static bench_terrain f;
  return f;
}

void BM_PlainProfiles(benchmark::State& state) {
  bench_terrain& f = fixture();
  // The buffers are sized once to the terrain's largest profile, so the timed loop does no
  // allocation.
  std::vector<double> h(f.terrain.profile_capacity());
  Rfn_TxBitvector bits(f.terrain.profile_capacity(), true);
  std::int32_t n = 0;
  std::size_t k = 0;
  for (auto _ : state) {
    // k cycles through all 256 lines, one line per iteration.
    const auto& l = f.lines[k++ % f.lines.size()];
    f.terrain.height_profile(l[0], l[1], l[2], l[3], n, h);
    f.terrain.clutter_profile(l[0], l[1], l[2], l[3], bits);
    benchmark::DoNotOptimize(h.data());
    benchmark::DoNotOptimize(bits.words);
  }
}
BENCHMARK(BM_PlainProfiles);

void BM_FastProfile(benchmark::State& state) {
  bench_terrain& f = fixture();
  Rfn_Profile p;
  p.reserve(f.terrain.profile_capacity());
  std::size_t k = 0;
  for (auto _ : state) {
    const auto& l = f.lines[k++ % f.lines.size()];
    f.terrain.profile(l[0], l[1], l[2], l[3], p);
    benchmark::DoNotOptimize(p.heights.data());
    benchmark::DoNotOptimize(p.building.data());
  }
}
BENCHMARK(BM_FastProfile);

}  // namespace
