#include "propagation/coverage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "kit/fatal.h"
#include "kit/format.h"
#include "kit/services.h"
#include "kit/window.h"
#include "kit/worker_team.h"
#include "maps/bitvector.h"
#include "maps/terrain.h"
#include "network/station.h"
#include "propagation/xia_bertoni.h"

namespace {
constexpr std::int32_t legend_classes = 14;
constexpr double legend_start = 50.0;  // [dB]
constexpr double legend_step = 10.0;   // [dB]
}  // namespace

Rfn_Coverage::Rfn_Coverage(const Rfn_Grid& g)
    : values(g.ny, g.nx, 0.0), legend(false, legend_classes, legend_start, legend_step), grid(g) {}

void Rfn_Coverage::show(kit::window*, bool full, std::uint32_t px0, std::uint32_t py0, std::uint32_t px1,
                        std::uint32_t py1) {
  Rfn_MapWindow<Rfn_Coverage>& record = coverage_map_window();
  full = record.begin_show(this, full);
  draw_raster_block(*record.map_window, grid, values, legend, full, false, px0, py0, px1, py1);
}

std::string Rfn_Coverage::readout(const kit::window& w, double x, double y) const {
  const std::uint32_t c = readout_cell(x, w.width(), static_cast<std::int32_t>(values.cols), 0, values.cols);
  const std::uint32_t r = readout_cell(y, w.height(), static_cast<std::int32_t>(values.rows), 0, values.rows);
  return kit::format("  %5.1f dB  ", values.get(c, r));
}

Rfn_MapWindow<Rfn_Coverage>& coverage_map_window() {
  static Rfn_MapWindow<Rfn_Coverage> record(
      "Cellvane  -  Coverage", 50, {coverage_window_redraw_region, coverage_window_close, coverage_window_coord});
  return record;
}

void coverage_window_redraw(kit::window* w) { coverage_map_window().redraw(w); }
void coverage_window_redraw_region(kit::window* w, double x0, double y0, double x1, double y1) {
  coverage_map_window().redraw_region(w, x0, y0, x1, y1);
}
void coverage_window_close(kit::window* w) { coverage_map_window().close(w); }
void coverage_window_coord(kit::window* w, double x, double y) { coverage_map_window().coord(w, x, y); }

Rfn_CellBlock coverage_block(const Rfn_Grid& grid, std::int32_t i, std::int32_t j, std::int64_t radius) {
  Rfn_CellBlock b;
  range_around(i, radius, static_cast<std::int32_t>(grid.nx), b.i0, b.i1);
  range_around(j, radius, static_cast<std::int32_t>(grid.ny), b.j0, b.j1);
  return b;
}

namespace {

// The rim cells of the block in the rim walk's order.
std::vector<std::pair<std::int32_t, std::int32_t>> rim_cells(const Rfn_Grid& g, const Rfn_CellBlock& b) {
  std::vector<std::pair<std::int32_t, std::int32_t>> rim;
  Rfn_Grid::iterator_border it(&g, static_cast<std::uint32_t>(b.i0), static_cast<std::uint32_t>(b.j0),
                               static_cast<std::uint32_t>(b.i1), static_cast<std::uint32_t>(b.j1));
  rim.reserve(it.limit);
  for (; !it.done(); ++it) rim.emplace_back(static_cast<std::int32_t>(it.x), static_cast<std::int32_t>(it.y));
  return rim;
}

// The progress texts: one whenever the done fraction passes the threshold, which then grows by
// one hundredth.
class Progress {
 public:
  explicit Progress(std::size_t total) : total_(static_cast<double>(total)) {}
  // The texts of the steps up to `done` rim cells, as one step at a time would show them.
  void advance_to(std::size_t done) {
    while (done_ < done) step();
  }
  void step() {
    ++done_;
    const double f = static_cast<double>(done_) / total_;
    if (f > threshold_) {
      kit::user_services().status(kit::format(" Computing pathloss coverage map, %.2f%% done.", 100.0 * f));
      threshold_ += 0.01;
    }
  }

 private:
  double total_;
  std::size_t done_ = 0;
  double threshold_ = 0.01;
};

// One ray's working state: the profile of the line from the station's cell to a rim cell.
struct RayBuffers {
  std::vector<double> heights;
  std::vector<std::int32_t> xs, ys;
  Rfn_TxBitvector bits;
  explicit RayBuffers(std::uint32_t n) : heights(n), xs(n), ys(n), bits(n, true) {}
};

// Computes the cells of one ray that `take` accepts (it is asked with the cell's index in the
// block and the cell's place k on the ray), from the rim inwards.
template <class Take>
void compute_ray(Rfn_Coverage& map, const Rfn_Terrain& terrain, Rfn_XiaBertoni& model, const Rfn_Tx& tx,
                 Rfn_Rx& probe, const Rfn_CellBlock& block, std::int32_t ci, std::int32_t cj, RayBuffers& buf,
                 Take take) {
  std::int32_t m = 0;
  if (!terrain.height_profile_cells(tx.cell_x, tx.cell_y, ci, cj, m, buf.heights, buf.xs, buf.ys)) return;
  if (!terrain.clutter_profile(tx.cell_x, tx.cell_y, ci, cj, buf.bits)) return;
  const Rfn_Grid& g = terrain.grid();
  for (std::int32_t k = m - 1; k >= 1; --k) {
    const std::int32_t c = buf.xs[static_cast<std::size_t>(k)], r = buf.ys[static_cast<std::size_t>(k)];
    const std::int64_t bc = std::int64_t{c} - block.i0, br = std::int64_t{r} - block.j0;
    if (bc < 0 || br < 0 || bc >= block.width() || br >= block.height()) continue;
    const std::size_t index = static_cast<std::size_t>(br) * block.width() + static_cast<std::size_t>(bc);
    if (!take(index, c, r)) continue;
    probe.position = kit::d3_point(g.xmin + c * g.dx, g.ymin + r * g.dy, probe.position.z);
    probe.set_cell(c, r);
    // The profile up to and including the cell itself (entries 0..k), so the cell's own building
    // flag decides the indoor attenuation, as for a mobile user standing there.
    const double gain = model.gain_along(tx, probe, buf.heights, buf.bits, k + 1);
    map.values.ref(static_cast<std::uint32_t>(bc), static_cast<std::uint32_t>(br)) = -10.0 * std::log10(gain);
  }
}

}  // namespace

void compute_coverage(Rfn_Coverage& map, Rfn_Terrain& terrain, const Rfn_XiaBertoniParameters& parameters,
                      const Rfn_Tx& tx, Rfn_Rx& probe, const Rfn_CellBlock& block, bool in_buildings,
                      unsigned threads, const std::function<void(std::uint32_t)>& rim_cell_done) {
  const Rfn_Grid& g = terrain.grid();
  const std::vector<std::pair<std::int32_t, std::int32_t>> rim = rim_cells(g, block);
  const std::uint32_t n = terrain.profile_capacity();
  Progress progress(rim.size());
  auto wanted = [&](std::int32_t c, std::int32_t r) { return in_buildings || terrain.is_outdoor(c, r); };
  threads = std::min<unsigned>(kit::worker_count(threads), static_cast<unsigned>(rim.size()));

  if (threads <= 1) {
    const std::unique_ptr<Rfn_XiaBertoni> model = make_xia_bertoni(&terrain, parameters);
    RayBuffers buf(n);
    for (std::uint32_t ray = 0; ray < rim.size(); ++ray) {
      const auto [ci, cj] = rim[ray];
      if (terrain.clutter_cell_valid(ci, cj)) {
        compute_ray(map, terrain, *model, tx, probe, block, ci, cj, buf,
                    [&](std::size_t index, std::int32_t c, std::int32_t r) {
                      return map.values.get(static_cast<std::uint32_t>(index)) == 0.0 && wanted(c, r);
                    });
      }
      if (rim_cell_done) rim_cell_done(ray);
      progress.step();
    }
    return;
  }

  // Shared among threads: first every cell's owner is found, the first ray in rim order that
  // reaches it (what the plain walk computes it with); then the rays compute their own cells in
  // any order, each cell written by its owner alone.
  constexpr std::uint32_t no_owner = UINT32_MAX;
  std::vector<std::uint32_t> owner(static_cast<std::size_t>(block.width()) * block.height(), no_owner);
  std::vector<std::uint8_t> valid(rim.size(), 0);
  for (std::uint32_t ray = 0; ray < rim.size(); ++ray) {
    const auto [ci, cj] = rim[ray];
    if (!terrain.clutter_cell_valid(ci, cj)) continue;
    valid[ray] = 1;
    Rfn_LineSteps walk(tx.cell_x, tx.cell_y, ci, cj);
    std::int32_t x = tx.cell_x, y = tx.cell_y;
    for (std::uint32_t k = 0; k < walk.steps; ++k) {
      if (k > 0) {
        const std::int64_t bc = std::int64_t{x} - block.i0, br = std::int64_t{y} - block.j0;
        if (bc >= 0 && br >= 0 && bc < block.width() && br < block.height()) {
          std::uint32_t& o = owner[static_cast<std::size_t>(br) * block.width() + static_cast<std::size_t>(bc)];
          if (o == no_owner && wanted(x, y)) o = ray;
        }
      }
      walk.advance(x, y);
    }
  }

  // Every member has its own model, probe and buffers, made here: a member allocates nothing.
  std::vector<std::unique_ptr<Rfn_XiaBertoni>> models;
  std::vector<Rfn_Rx> probes(threads, probe);
  std::vector<RayBuffers> buffers;
  buffers.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    models.push_back(make_xia_bertoni(&terrain, parameters));
    buffers.emplace_back(n);
  }
  std::atomic<std::uint32_t> next{0};
  std::atomic<std::uint32_t> done{0};  // rim cells handled, in any order
  auto member = [&](unsigned t) {
    for (std::uint32_t ray = next++; ray < rim.size(); ray = next++) {
      if (valid[ray])
        compute_ray(map, terrain, *models[t], tx, probes[t], block, rim[ray].first, rim[ray].second, buffers[t],
                    [&](std::size_t index, std::int32_t, std::int32_t) { return owner[index] == ray; });
      if (rim_cell_done) rim_cell_done(ray);
      done.fetch_add(1, std::memory_order_relaxed);
    }
  };
  // The calling thread shows the progress texts as the count of handled rim cells grows: the
  // text for a count is the one the plain walk shows after that many rim cells.
  auto watch = [&] { progress.advance_to(done.load(std::memory_order_relaxed)); };
  if (!kit::shared_worker_team().run_watched(threads, member, watch)) kit::fatal_error("a coverage worker failed");
  probe = probes[0];
}
