/*
 * Loads a height field and its clutter map as one terrain, keeping both maps or neither, and
 * answers point, cell and line-of-cells queries over the pair. load() runs check_spacing (sets
 * offx and offy), then compute_overlap (sets overlap), then decode_cells (fills the row-major
 * copies), in that order. profile() reads those copies when cells_decoded() holds, and otherwise
 * looks the clutter up cell by cell. Indexes are height-field cells throughout; clutter cells are
 * reached by adding offx and offy.
 */
#include "maps/terrain.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>

#include "kit/directory.h"
#include "kit/memory.h"
#include "kit/services.h"
#include "kit/window.h"
#include "maps/bitvector.h"
#include "maps/clutter.h"
#include "maps/heightfield.h"

// This only reserves capacity and leaves the sizes alone. profile() still resizes on a longer
// line, but the storage is already there. xs and ys are skipped when with_cells is false, as
// profile() skips them then.
void Rfn_Profile::reserve(std::uint32_t capacity) {
  heights.reserve(capacity);
  building.reserve(capacity);
  if (!with_cells) return;
  xs.reserve(capacity);
  ys.reserve(capacity);
}

Rfn_Terrain::Rfn_Terrain() = default;

// Each map pointer holds one reference; the terrain releases it and never deletes a map itself.
Rfn_Terrain::~Rfn_Terrain() {
  if (heightfield != nullptr) heightfield->unref();
  if (clutter != nullptr) clutter->unref();
}

void Rfn_Terrain::load(const std::string& map_file) {
  // Drops both references and frees the copies' storage; swapping with an empty vector releases
  // the capacity, which clear() would keep. Running it first means a failed load leaves an empty
  // terrain, not the previous maps.
  auto let_go = [this] {
    if (heightfield != nullptr) heightfield->unref();
    if (clutter != nullptr) clutter->unref();
    heightfield = nullptr;
    clutter = nullptr;
    std::vector<std::uint8_t>().swap(building_cells_);
    std::vector<std::int16_t>().swap(height_cells_);
  };
  let_go();
  try {
    // No reference has been handed out yet, so an invalid height field is deleted directly and the
    // terrain stays empty.
    auto* field = new Rfn_Heightfield(map_file);
    if (!field->valid) {
      delete field;
      return;
    }
    heightfield = field;

    const std::string clutter_name = clutter_file_name(map_file);
    // A missing, unreadable or invalid clutter file leaves clutter null (the unique_ptr deletes an
    // invalid one). check_spacing then fails because loaded() is false, and the maps are dropped.
    if (kit::is_file(clutter_name)) {
      std::ifstream in(clutter_name);
      if (in) {
        std::unique_ptr<Rfn_Clutter> map(new Rfn_Clutter(in));
        if (map->valid) clutter = map.release();
      }
    }

    // Spacing comes first because it sets offx and offy, which decode_cells uses to place clutter
    // runs on height-field columns.
    if (!check_spacing()) let_go();
    if (!compute_overlap()) {
      kit::user_services().message("Terrain and clutter do not overlap.");
      let_go();
      return;
    }
    // A terrain whose cell copies leave too little memory for the rest is not loaded.
    if (!decode_cells()) let_go();
  } catch (const std::bad_alloc&) {
    // A std::bad_alloc from either map's constructor, the vectors or decode_cells leaves the
    // terrain empty, with no message.
    let_go();
  }
}

bool Rfn_Terrain::check_spacing() {
  if (!loaded()) return false;
  if (heightfield->grid().offset_in(clutter->grid(), offx, offy)) return true;
  kit::user_services().message("Terrain and clutter differ in grid spacing.");
  return false;
}

bool Rfn_Terrain::compute_overlap() {
  return loaded() && heightfield->grid().intersection(clutter->grid(), overlap);
}

// The product is taken in 64 bits, so two 32-bit counts cannot overflow it. For example, 4000
// columns by 3000 rows is 12,000,000 cells, times 3 bytes, giving 36,000,000 bytes.
std::uint64_t Rfn_Terrain::copy_bytes(std::uint32_t columns, std::uint32_t rows) {
  return static_cast<std::uint64_t>(columns) * rows * (sizeof(std::int16_t) + sizeof(std::uint8_t));
}

bool Rfn_Terrain::decode_cells() {
  const std::uint32_t nx = heightfield->grid().nx, ny = heightfield->grid().ny;
  // The check comes before either vector is sized, so a refusal allocates nothing.
  if (copy_bytes(nx, ny) > kit::available_memory()) return false;
  height_cells_.resize(static_cast<std::size_t>(nx) * ny);
  for (std::uint32_t y = 0; y < ny; ++y)
    for (std::uint32_t x = 0; x < nx; ++x)
      height_cells_[static_cast<std::size_t>(y) * nx + x] = heightfield->height_at(x, y);
  building_cells_.assign(static_cast<std::size_t>(nx) * ny, 0);
  // The clutter is read as runs per row, not per cell, so each building run becomes one fill of
  // the flag row.
  const Rfn_Runbitmatrix& bm = *clutter->bitmatrix();
  // Height-field columns whose clutter column lies in the clutter raster: [lo, hi).
  const std::int64_t lo = std::clamp<std::int64_t>(-std::int64_t{offx}, 0, nx);
  // Clutter column c is height-field column c - offx. Worked example: with offx = -3, ncols = 10
  // and nx = 20, lo = 3 and hi = 13. Clamping hi to at least lo keeps the range empty rather than
  // negative when the rasters do not meet.
  const std::int64_t hi = std::clamp<std::int64_t>(std::int64_t{bm.ncols} - offx, lo, nx);
  for (std::uint32_t y = 0; y < ny; ++y) {
    const std::int64_t cy = std::int64_t{y} + offy;
    // Rows whose clutter row lies outside the raster, or that have no run ends, keep flag 0 (open
    // ground).
    if (cy < 0 || cy >= bm.nrows) continue;
    const Rfn_Runbitrow& row = bm.row(static_cast<std::uint32_t>(cy));
    if (!row.has_ends()) continue;
    std::uint8_t* out = building_cells_.data() + static_cast<std::size_t>(y) * nx;
    // Run k covers clutter columns ends[k-1] .. ends[k]-1; only building runs are written.
    std::int64_t start = 0;
    for (std::uint32_t k = 0; k <= row.last; ++k) {
      const std::int64_t end = row.ends[k];
      if (row.run_bit(k)) {
        // A run over clutter columns [start, end) lands on height-field columns [start - offx, end
        // - offx), clipped to [lo, hi). With offx = -3, a building run over clutter columns 4..6
        // fills height-field columns 7..9.
        const std::int64_t from = std::max(start - offx, lo), to = std::min(end - offx, hi);
        if (from < to) std::fill(out + from, out + to, std::uint8_t{1});
      }
      // The next run begins where this one ended.
      start = end;
    }
  }
  return true;
}

const Rfn_Grid& Rfn_Terrain::grid() const { return heightfield->grid(); }

const Rfn_Grid& Rfn_Terrain::clutter_grid() const { return clutter->grid(); }

// The test uses the overlap's corners, so a point inside the height field but beyond the clutter
// is not on the terrain.
bool Rfn_Terrain::contains(const kit::point& p) const {
  if (!loaded()) return false;
  const kit::point lo = overlap.lower_left(), hi = overlap.upper_right();
  return lo.x <= p.x && p.x <= hi.x && lo.y <= p.y && p.y <= hi.y;
}

bool Rfn_Terrain::clutter_cell_valid(std::int32_t i, std::int32_t j) const {
  if (clutter == nullptr) return false;
  // The sums are taken in 64 bits, so an int32 index plus an offset cannot wrap.
  const std::int64_t ci = std::int64_t{i} + offx, cj = std::int64_t{j} + offy;
  return ci >= 0 && ci < clutter->cols && cj >= 0 && cj < clutter->rows;
}

bool Rfn_Terrain::is_outdoor(const kit::point& p) const {
  if (clutter == nullptr) return true;
  const Rfn_Grid& g = clutter->grid();
  // p is converted with the clutter grid's own index functions, so no offset is applied here.
  return !clutter->is_building(g.index_of_x(p), g.index_of_y(p));
}

bool Rfn_Terrain::is_outdoor(std::int32_t i, std::int32_t j) const {
  if (clutter == nullptr) return true;
  return !clutter->is_building(std::int64_t{i} + offx, std::int64_t{j} + offy);
}

double Rfn_Terrain::height(std::int32_t i, std::int32_t j) const {
  return static_cast<double>(heightfield->height_at(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)));
}

// Both copies must hold exactly nx * ny entries. Before a decode, and after a load that dropped
// the maps, they are empty, and profile() takes the cell-by-cell path.
bool Rfn_Terrain::cells_decoded() const {
  if (heightfield == nullptr) return false;
  const std::size_t cells = static_cast<std::size_t>(heightfield->grid().nx) * heightfield->grid().ny;
  return building_cells_.size() == cells && height_cells_.size() == cells;
}

std::uint32_t Rfn_Terrain::profile_capacity() const {
  if (heightfield == nullptr) return 0;
  // A line takes one cell per step along its longer axis, so no line inside the field has more
  // than max(nx, ny) cells.
  return std::max(heightfield->grid().nx, heightfield->grid().ny);
}

namespace {

// Negatives are rejected before the unsigned cast; otherwise -1 would wrap to a huge column and
// pass the bound.
bool inside(const Rfn_Heightfield* f, std::int32_t i, std::int32_t j) {
  return f != nullptr && i >= 0 && j >= 0 && static_cast<std::uint32_t>(i) < f->grid().nx &&
         static_cast<std::uint32_t>(j) < f->grid().ny;
}

std::int32_t line_cells(std::int32_t i0, std::int32_t j0, std::int32_t i1, std::int32_t j1) {
  // For (0, 0) to (5, 2): max(5, 2) + 1 = 6 cells.
  return std::max(std::abs(i1 - i0), std::abs(j1 - j0)) + 1;
}

}  // namespace

bool Rfn_Terrain::height_profile(std::int32_t i0, std::int32_t j0, std::int32_t i1, std::int32_t j1,
                                 std::int32_t& n, std::vector<double>& h) const {
  // n is zeroed first so a refusal reports no cells. h only grows, so entries past n may be left
  // over from a longer earlier line.
  n = 0;
  if (!inside(heightfield, i0, j0) || !inside(heightfield, i1, j1)) return false;
  const std::int32_t cells = line_cells(i0, j0, i1, j1);
  if (h.size() < static_cast<std::size_t>(cells)) h.resize(static_cast<std::size_t>(cells));
  Rfn_MatrixT<short, double>* m = heightfield->heights;
  Rfn_Grid::iterator_line it(&heightfield->grid(), static_cast<std::uint32_t>(i0), static_cast<std::uint32_t>(j0),
                             static_cast<std::uint32_t>(i1), static_cast<std::uint32_t>(j1));
  // it.count numbers the cells from 0 at (i0, j0), so h[k] is the k-th cell of the walk.
  for (; !it.done(); ++it) h[it.count] = static_cast<double>(m->get(it.x, it.y));
  n = cells;
  return true;
}

bool Rfn_Terrain::height_profile_cells(std::int32_t i0, std::int32_t j0, std::int32_t i1, std::int32_t j1,
                                       std::int32_t& n, std::vector<double>& h, std::vector<std::int32_t>& xs,
                                       std::vector<std::int32_t>& ys) const {
  if (!height_profile(i0, j0, i1, j1, n, h)) return false;
  if (xs.size() < static_cast<std::size_t>(n)) xs.resize(static_cast<std::size_t>(n));
  if (ys.size() < static_cast<std::size_t>(n)) ys.resize(static_cast<std::size_t>(n));
  // This is a second walk of the same line with the same iterator, so xs[k] and ys[k] name the
  // cell of h[k].
  Rfn_Grid::iterator_line it(&heightfield->grid(), static_cast<std::uint32_t>(i0), static_cast<std::uint32_t>(j0),
                             static_cast<std::uint32_t>(i1), static_cast<std::uint32_t>(j1));
  for (; !it.done(); ++it) {
    xs[it.count] = static_cast<std::int32_t>(it.x);
    ys[it.count] = static_cast<std::int32_t>(it.y);
  }
  return true;
}

bool Rfn_Terrain::clutter_profile(std::int32_t i0, std::int32_t j0, std::int32_t i1, std::int32_t j1,
                                  Rfn_TxBitvector& bits) const {
  if (clutter == nullptr || !inside(heightfield, i0, j0) || !inside(heightfield, i1, j1)) return false;
  const auto cells = static_cast<std::uint32_t>(line_cells(i0, j0, i1, j1));
  // bits only grows; bits past n keep whatever an earlier call left there.
  if (bits.nbits < cells) bits.resize(cells, true);
  // The clutter line has the same cells as the height-field line, shifted by the offset.
  Rfn_Grid::iterator_line it(&heightfield->grid(), static_cast<std::uint32_t>(i0), static_cast<std::uint32_t>(j0),
                             static_cast<std::uint32_t>(i1), static_cast<std::uint32_t>(j1));
  for (; !it.done(); ++it)
    bits.set_bit(it.count, clutter->is_building(std::int64_t{it.x} + offx, std::int64_t{it.y} + offy));
  return true;
}

bool Rfn_Terrain::profile(std::int32_t i0, std::int32_t j0, std::int32_t i1, std::int32_t j1,
                          Rfn_Profile& out) const {
  out.n = 0;
  // This form needs the clutter and refuses without it, unlike height_profile.
  if (clutter == nullptr || !inside(heightfield, i0, j0) || !inside(heightfield, i1, j1)) return false;
  const std::int32_t cells = line_cells(i0, j0, i1, j1);
  const auto need = static_cast<std::size_t>(cells);
  if (out.heights.size() < need) out.heights.resize(need);
  if (out.building.size() < need) out.building.resize(need);
  if (out.with_cells) {
    if (out.xs.size() < need) out.xs.resize(need);
    if (out.ys.size() < need) out.ys.resize(need);
  }

  const Rfn_MappedMatrixT<short, double>& m = *heightfield->mapped();
  const std::size_t nx = heightfield->grid().nx;
  double* h = out.heights.data();
  std::uint8_t* b = out.building.data();
  // walk steps (x, y) from (i0, j0) along the same line of cells as the grid's line iterator.
  Rfn_LineSteps walk(i0, j0, i1, j1);
  std::int32_t x = i0, y = j0;
  // With decoded copies, each building flag is one byte read instead of a clutter lookup.
  if (cells_decoded()) {
    const std::uint8_t* flags = building_cells_.data();
    if (out.with_cells) {
      for (std::int32_t k = 0; k < cells; ++k) {
        out.xs[k] = x;
        out.ys[k] = y;
        h[k] = static_cast<double>(m.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)));
        b[k] = flags[static_cast<std::size_t>(y) * nx + static_cast<std::size_t>(x)];
        walk.advance(x, y);
      }
    } else {
      // One row-major index per cell for both copies.
      const std::int16_t* heights = height_cells_.data();
      // cell.at follows the row-major index of the walk's current cell, so both copies are read
      // without recomputing y * nx + x.
      Rfn_IndexSteps cell(walk, x, y, static_cast<std::int64_t>(nx));
      for (std::int32_t k = 0; k < cells; ++k) {
        h[k] = static_cast<double>(heights[cell.at]);
        b[k] = flags[cell.at];
        cell.advance();
      }
    }
  } else {  // maps put together without computing the overlap: the clutter cell by cell
    // Here each cell asks the clutter through is_outdoor, which counts cells outside the clutter
    // raster as open ground (flag 0).
    for (std::int32_t k = 0; k < cells; ++k) {
      if (out.with_cells) {
        out.xs[k] = x;
        out.ys[k] = y;
      }
      h[k] = static_cast<double>(m.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)));
      b[k] = is_outdoor(x, y) ? 0 : 1;
      walk.advance(x, y);
    }
  }
  // n is set only after every entry has been written.
  out.n = cells;
  return true;
}

void Rfn_Terrain::draw_extent(kit::window& w) const {
  if (!loaded()) return;
  const Rfn_Grid& hg = heightfield->grid();
  const kit::point a = hg.lower_left(), b = hg.upper_right();
  w.draw_box(a.x, a.y, b.x, b.y, kit::grey1);
  const Rfn_Grid& cg = clutter->grid();
  const kit::point c = cg.lower_left(), d = cg.upper_right();
  // The clutter outline is drawn after the filled height-field box, so it stays visible on top of
  // it.
  w.draw_rectangle(c.x, c.y, d.x, d.y, kit::black);
}

void Rfn_Terrain::show_heightfield(kit::window* w) {
  if (heightfield != nullptr) heightfield->show(w, true, 0, 0, 0, 0);
}

void Rfn_Terrain::show_clutter(kit::window* w) {
  if (clutter != nullptr) clutter->show(w, true, 0, 0, 0, 0);
}

std::string clutter_file_name(const std::string& map_file) {
  // Only the part after the last '/' is searched, so a directory named like "x.map/" is never
  // changed.
  const std::size_t slash = map_file.rfind('/');
  const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t at = map_file.find(".map", from);
  // For example, "/data/area.map" becomes "/data/area.urb", while "hill" stays "hill", the height
  // file's own name.
  if (at == std::string::npos) return map_file;
  std::string name = map_file;
  name.replace(at, 4, ".urb");
  return name;
}
