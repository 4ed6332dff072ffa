#include "maps/grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "maps/check.h"

Rfn_Grid::Rfn_Grid() : Rfn_Grid(2u, 2u, 0.0, 0.0, 1.0, 1.0, 1.0) {}

Rfn_Grid::Rfn_Grid(uint32_t nx_, uint32_t ny_, double xmin_, double ymin_, double xmax_, double ymax_,
                   double factor_)
    : xmin(xmin_), xmax(xmax_), ymin(ymin_), ymax(ymax_), factor(factor_), nx(nx_), ny(ny_), n(nx_ * ny_) {
  RFN_CHECK(nx_ >= 1 && ny_ >= 1 && uint64_t{nx_} * ny_ <= UINT32_MAX);
  dx = nx_ == 1 ? xmax_ - xmin_ : (xmax_ - xmin_) / (nx_ - 1);
  dy = ny_ == 1 ? ymax_ - ymin_ : (ymax_ - ymin_) / (ny_ - 1);
}

Rfn_Grid::Rfn_Grid(double x0, double y0, double dx_, double dy_, uint32_t nx_, uint32_t ny_, double factor_)
    : xmin(x0), ymin(y0), dx(dx_), dy(dy_), factor(factor_), nx(nx_), ny(ny_), n(nx_ * ny_) {
  RFN_CHECK(nx_ >= 1 && ny_ >= 1 && uint64_t{nx_} * ny_ <= UINT32_MAX);
  xmax = x0 + (nx_ - 1) * dx_;
  ymax = y0 + (ny_ - 1) * dy_;
}

namespace {

// Nearest centre along one axis; clamped to 0..cells-1 (also when a one-cell axis has a
// spacing that would place the rounded index past the last cell, and for NaN).
int32_t nearest_index(double v, double lo, double hi, double step, uint32_t cells) {
  const int32_t last = static_cast<int32_t>(cells) - 1;
  if (v >= hi) return last;
  if (v <= lo) return 0;
  const double f = std::floor((v - lo + 0.5 * step) / step);
  if (!(f >= 0.0)) return 0;
  if (f >= static_cast<double>(last)) return last;
  return static_cast<int32_t>(f);
}

// Cells from one centre to another span away, both included: floor(span / step + 0.5) + 1.
// Two one-cell grids at the same place (spacing 0, span 0) share their one cell.
uint32_t cells_spanned(double span, double step) {
  const double k = std::floor(span / step + 0.5) + 1.0;
  if (!(k >= 1.0)) return 1;
  return k >= static_cast<double>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(k);
}

// A whole number of cells truncated toward zero, kept inside the i32 range: an origin millions
// of cells away (a corrupt file) gives the farthest offset instead of an undefined conversion.
int32_t truncated_cells(double q) {
  if (std::isnan(q)) return 0;
  if (q <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (q >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(std::trunc(q));
}

}  // namespace

int32_t Rfn_Grid::index_of_x(const kit::point& p) const { return nearest_index(p.x, xmin, xmax, dx, nx); }

int32_t Rfn_Grid::index_of_y(const kit::point& p) const { return nearest_index(p.y, ymin, ymax, dy, ny); }

bool Rfn_Grid::overlaps(double x0, double y0, double x1, double y1) const {
  return xmin <= x1 && xmax >= x0 && ymin <= y1 && ymax >= y0;
}

bool Rfn_Grid::intersection(const Rfn_Grid& other, Rfn_Grid& out) const {
  if (dx != other.dx || dy != other.dy) return false;
  if (!(xmin <= other.xmax && xmax >= other.xmin && ymin <= other.ymax && ymax >= other.ymin)) return false;
  const double x0 = std::max(xmin, other.xmin);
  const double x1 = std::min(xmax, other.xmax);
  const double y0 = std::max(ymin, other.ymin);
  const double y1 = std::min(ymax, other.ymax);
  out = Rfn_Grid(x0, y0, dx, dy, cells_spanned(x1 - x0, dx), cells_spanned(y1 - y0, dy), factor);
  return true;
}

bool Rfn_Grid::offset_in(const Rfn_Grid& other, int32_t& di, int32_t& dj) const {
  if (dx != other.dx || dy != other.dy) return false;
  di = truncated_cells((xmin - other.xmin) / dx);
  dj = truncated_cells((ymin - other.ymin) / dy);
  return true;
}

kit::point Rfn_Grid::lower_left() const { return kit::point(xmin - dx / 2, ymin - dy / 2); }

kit::point Rfn_Grid::upper_right() const { return kit::point(xmax + dx / 2, ymax + dy / 2); }

// ---- row walk

Rfn_Grid::iterator::iterator(const Rfn_Grid* g) : grid(g), count(0), x(0), y(0) {}

Rfn_Grid::iterator::iterator(const Rfn_Grid* g, uint32_t x_, uint32_t y_) : grid(g), count(0), x(x_), y(y_) {}

uint32_t Rfn_Grid::iterator::operator++() {
  if (++x >= grid->nx) {
    x = 0;
    ++y;
  }
  return ++count;
}

// ---- line walk

Rfn_Grid::iterator_line::iterator_line(const Rfn_Grid* g, uint32_t x0_, uint32_t y0_, uint32_t x1_, uint32_t y1_)
    : iterator(g, x0_, y0_), Rfn_LineSteps(x0_, y0_, x1_, y1_), x0(x0_), y0(y0_), x1(x1_), y1(y1_) {}

uint32_t Rfn_Grid::iterator_line::operator++() {
  advance(x, y);
  return ++count;
}

bool Rfn_Grid::iterator_line::operator==(const iterator_line& o) const {
  return count == o.count && x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
}

// ---- rim walk

Rfn_Grid::iterator_border::iterator_border(const Rfn_Grid* g, uint32_t x0_, uint32_t y0_, uint32_t x1_,
                                           uint32_t y1_)
    : iterator(g, x0_, y0_), x0(x0_), y0(y0_), x1(x1_), y1(y1_), direction(1) {
  RFN_CHECK(x0_ <= x1_ && y0_ <= y1_);
  width = x1_ - x0_ + 1;
  height = y1_ - y0_ + 1;
  // A single row or column is its own rim: each of its cells once.
  limit = (width == 1 || height == 1) ? width * height : 2 * (width + height) - 4;
}

uint32_t Rfn_Grid::iterator_border::operator++() {
  if (height == 1) {
    if (x < x1) ++x;
  } else if (width == 1) {
    if (y < y1) ++y;
  } else {
    switch (direction) {
      case 1:  // east along row y0
        if (x == x1) {
          ++y;
          direction = 0;
        } else {
          ++x;
        }
        break;
      case 0:  // north along column x1
        if (y == y1) {
          --x;
          direction = 3;
        } else {
          ++y;
        }
        break;
      case 3:  // west along row y1
        if (x == x0) {
          --y;
          direction = 2;
        } else {
          --x;
        }
        break;
      default:  // 2: south along column x0
        if (y == y0) {
          ++x;
          direction = 1;
        } else {
          --y;
        }
        break;
    }
  }
  return ++count;
}

bool Rfn_Grid::iterator_border::operator==(const iterator_border& o) const {
  return count == o.count && x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
}
