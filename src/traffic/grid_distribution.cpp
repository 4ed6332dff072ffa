/*
 * Reads the grid form of a user distribution, checking the header and each count before anything
 * is kept, into a matrix of unsigned counts plus the grid of cell centres. For generation,
 * GridUnits exposes each cell by its row-major linear index and hands the sampler the cell's
 * square around its centre. Every grid distribution shares one chance source and one display
 * window. Display converts the counts to doubles and draws them through the grid's legend.
 */
#include "traffic/grid_distribution.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "kit/random_source.h"
#include "kit/window.h"
#include "network/random_points.h"
#include "network/station.h"
#include "maps/map_window.h"

namespace {

// Shared by every grid distribution, so the chance draws of one generation depend on all the
// earlier generations of any grid distribution.
kit::random_source grid_distribution_random;
// The window of this form and its handlers (no read-out).
void distribution_window_redraw_region(kit::window* w, double x0, double y0, double x1, double y1);
void distribution_window_close(kit::window* w);
// One window for all grid distributions; the handlers below forward to it.
Rfn_MapWindow<Rfn_RxGridDistribution> grid_distribution_window(
    "Cellvane  -  Distribution parameters", 0, {distribution_window_redraw_region, distribution_window_close, {}});
void distribution_window_redraw_region(kit::window* w, double x0, double y0, double x1, double y1) {
  grid_distribution_window.redraw_region(w, x0, y0, x1, y1);
}
void distribution_window_close(kit::window* w) { grid_distribution_window.close(w); }

// A value read as a decimal integer into the range [low, high]; fails the stream otherwise.
bool read_ranged(std::istream& in, long long low, long long high, long long& v) {
  long long x = 0;
  if (!(in >> x)) return false;
  // Setting failbit makes every later extraction on the stream fail too, so a bad value stops the
  // whole read.
  if (x < low || x > high) {
    in.setstate(std::ios::failbit);
    return false;
  }
  v = x;
  return true;
}

bool read_key(std::istream& in, const char* key) {
  std::string word;
  return static_cast<bool>(in >> word) && word == key;
}

class GridUnits : public Rfn_GenerationUnits {
 public:
  explicit GridUnits(const Rfn_RxGridDistribution& d) : d_(d) {}
  std::size_t unit_count() const override { return d_.counts->count; }
  int users_of(std::size_t k) const override { return d_.counts->get(static_cast<uint32_t>(k)); }
  void set_region(std::size_t k, int count, Rfn_RandomPoints& sampler) const override {
    const Rfn_Grid& g = d_.grid;
    // Linear index k = j * nx + i. For example, with nx = 3, k = 7 gives column i = 1 and row j =
    // 2.
    const double i = static_cast<double>(k % g.nx);
    const double j = static_cast<double>(k / g.nx);
    // The region spans half a cell on each side of the cell's centre, so neighbouring regions
    // share their edges.
    const kit::point ll(g.xmin + i * g.dx - g.dx / 2, g.ymin + j * g.dy - g.dy / 2);
    const kit::point ur(g.xmin + i * g.dx + g.dx / 2, g.ymin + j * g.dy + g.dy / 2);
    sampler = Rfn_RandomPoints(ll, ur, count);
  }
  // Writes each non-empty unit's expected user count to standard output.
  void note_expected(double e) const override { std::cout << "d_samples " << e << '\n' << std::flush; }

 private:
  const Rfn_RxGridDistribution& d_;
};

}  // namespace

bool read_user_count(std::istream& in, unsigned short& count) {
  long long v = 0;
  if (!read_ranged(in, -32768, 65535, v)) return false;
  // A negative value wraps around modulo 65536, so -1 becomes 65535 and -32768 becomes 32768.
  count = static_cast<unsigned short>(v < 0 ? v + 65536 : v);
  return true;
}

Rfn_RxGridDistribution::Rfn_RxGridDistribution(std::istream& in)
    : counts(new Rfn_MatrixT<unsigned short, double>()) {
  long long ncols = 0, nrows = 0, nodata = 0;
  double x = 0.0, y = 0.0, cs = 0.0;
  if (!read_key(in, "ncols") || !read_ranged(in, 0, 0xFFFFFFFFll, ncols)) return;
  if (!read_key(in, "nrows") || !read_ranged(in, 0, 0xFFFFFFFFll, nrows)) return;
  if (!read_key(in, "xllcorner") || !(in >> x)) return;
  if (!read_key(in, "yllcorner") || !(in >> y)) return;
  if (!read_key(in, "cellsize") || !(in >> cs)) return;
  if (!read_key(in, "NODATA_value") || !read_ranged(in, INT32_MIN, INT32_MAX, nodata)) return;
  // Range checks that need several header values come after the whole header has been read.
  if (ncols < 2 || nrows < 2 || !(cs > 0.0)) return;
  // Both factors are below 2^32, so the product fits 64 bits.
  const std::uint64_t cells = static_cast<std::uint64_t>(ncols) * static_cast<std::uint64_t>(nrows);
  if (cells > max_grid_distribution_cells) return;

  // The grid runs from the first to the last cell centre, (ncols - 1) * cs apart in x and (nrows -
  // 1) * cs apart in y.
  grid = Rfn_Grid(static_cast<uint32_t>(ncols), static_cast<uint32_t>(nrows), x, y, x + (ncols - 1) * cs,
                  y + (nrows - 1) * cs, 1.0);
  // An area whose outer edges lie beyond the range of doubles cannot be placed or drawn.
  const kit::point ll = lower_left(), ur = upper_right();
  if (!std::isfinite(ll.x) || !std::isfinite(ll.y) || !std::isfinite(ur.x) || !std::isfinite(ur.y)) return;
  // The counts are gathered first and the matrix sized afterwards, so a header that promises
  // more cells than the file holds allocates no more than the file's counts.
  std::vector<unsigned short> read;
  // At most 65536 slots are reserved up front; the vector grows only as counts are actually read.
  read.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(cells, 1u << 16)));
  for (std::uint64_t k = 0; k < cells; ++k) {
    unsigned short c = 0;
    // A short or bad count returns here with `valid` still false.
    if (!read_user_count(in, c)) return;
    read.push_back(c);
  }
  // Counts were read in the file's order (southern row first), and that order is also the matrix's
  // linear order k.
  counts->resize(static_cast<uint32_t>(nrows), static_cast<uint32_t>(ncols), false);
  for (std::uint32_t k = 0; k < counts->count; ++k) counts->ref(k) = read[k];
  // This is the only place where `valid` is set, and only after every count has been stored.
  valid = true;
}

Rfn_RxGridDistribution::~Rfn_RxGridDistribution() { delete counts; }

void Rfn_RxGridDistribution::draw(kit::window* w, const kit::color& c) {
  if (w == nullptr) return;
  const kit::point ll = grid.lower_left();
  const kit::point ur = grid.upper_right();
  w->draw_rectangle(ll.x, ll.y, ur.x, ur.y, c);
}

kit::point Rfn_RxGridDistribution::lower_left() const { return grid.lower_left(); }

kit::point Rfn_RxGridDistribution::upper_right() const { return grid.upper_right(); }

std::unique_ptr<Rfn_GenerationUnits> Rfn_RxGridDistribution::generation_units() const {
  return std::make_unique<GridUnits>(*this);
}

kit::random_source& Rfn_RxGridDistribution::chance_source() const { return grid_distribution_random; }

void Rfn_RxGridDistribution::display(kit::window*, bool full, int x0, int y0, int x1, int y1) {
  // Negative pixel coordinates are clamped to 0 before the unsigned conversion.
  show(nullptr, full, static_cast<std::uint32_t>(std::max(x0, 0)), static_cast<std::uint32_t>(std::max(y0, 0)),
       static_cast<std::uint32_t>(std::max(x1, 0)), static_cast<std::uint32_t>(std::max(y1, 0)));
}

void Rfn_RxGridDistribution::show(kit::window*, bool full, std::uint32_t px0, std::uint32_t py0,
                                  std::uint32_t px1, std::uint32_t py1) {
  // begin_show may turn a partial redraw into a full one, and its result replaces `full`.
  full = grid_distribution_window.begin_show(this, full);
  kit::window& w = *grid_distribution_window.map_window;
  if (full) {
    px0 = 0;
    py0 = 0;
    px1 = static_cast<std::uint32_t>(w.width() - 1);
    py1 = static_cast<std::uint32_t>(w.height() - 1);
  }
  // draw_matrix takes a matrix of doubles, so the counts are copied cell by cell.
  Rfn_MatrixT<double, double> values(counts->rows, counts->cols, 0.0);
  for (std::uint32_t k = 0; k < counts->count; ++k) values.ref(k) = counts->get(k);
  w.start_buffering();
  w.draw_filled_rectangle(w.xmin(), w.ymin(), w.xmax(), w.ymax(), kit::white);
  grid.draw_matrix(w, values, legend, px0, py0, px1, py1, 0);
  // A partial redraw flushes only the requested pixel rectangle.
  if (full) {
    w.flush_buffer();
  } else {
    w.flush_buffer(px0, py0, px1, py1);
  }
  w.stop_buffering();
}
