#pragma once
// A regular raster of cells in world coordinates (metres), given by the centres of its first and
// last cells and by its cell spacing, with three walks over its cells: row by row, along a line of
// cells and around the rim of a rectangle of cells.
#include <cstdint>

#include "kit/point.h"

namespace kit {
class window;
}
class Rfn_Legend;
template <class T, class S>
class Rfn_MatrixT;

// Bresenham's rule over a line of cells as plain integers: the step state from the first cell to
// the last (both included; a tie of |dx| and |dy| is x-major). Inline and without virtual calls,
// for the grid's line walk and for loops that walk many lines.
struct Rfn_LineSteps {
  int32_t sx, sy;  // +1 or -1
  int32_t diagonal_step;
  int32_t straight_step;
  int32_t error;
  uint32_t steps;  // cells on the line
  bool x_major;

  Rfn_LineSteps(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t d = x1 - x0, e = y1 - y0;
    const int64_t ad = d < 0 ? -d : d, ae = e < 0 ? -e : e;
    x_major = ad >= ae;
    sx = d < 0 ? -1 : 1;
    sy = e < 0 ? -1 : 1;
    const int64_t major = x_major ? ad : ae, minor = x_major ? ae : ad;
    straight_step = static_cast<int32_t>(2 * minor);
    diagonal_step = static_cast<int32_t>(2 * (minor - major));
    error = static_cast<int32_t>(2 * minor - major);
    steps = static_cast<uint32_t>(major + 1);
  }
  // Moves (x, y) to the next cell of the line.
  template <class T>
  void advance(T& x, T& y) {
    if (x_major)
      x += sx;
    else
      y += sy;
    if (error >= 0) {
      if (x_major)
        y += sy;
      else
        x += sx;
      error += diagonal_step;
    } else {
      error += straight_step;
    }
  }
};

// The same walk as row-major indexes into a raster of nx columns: one index per cell, each step an
// addition, for loops that read the cells of many lines from flat arrays.
struct Rfn_IndexSteps {
  int64_t at;            // index of the current cell
  int64_t major_stride;  // index change of a step along the major axis
  int64_t minor_stride;  // index change of a step along the minor axis
  int64_t diagonal_step;
  int64_t straight_step;
  int64_t error;

  Rfn_IndexSteps(const Rfn_LineSteps& s, int64_t x0, int64_t y0, int64_t nx)
      : at(y0 * nx + x0),
        major_stride(s.x_major ? s.sx : s.sy * nx),
        minor_stride(s.x_major ? s.sy * nx : s.sx),
        diagonal_step(s.diagonal_step),
        straight_step(s.straight_step),
        error(s.error) {}
  // The walk from the last cell (x1, y1) of the line backwards: the error term at the last cell
  // equals the one at the first (the minor axis has moved exactly its whole extent).
  static Rfn_IndexSteps from_last(const Rfn_LineSteps& s, int64_t x1, int64_t y1, int64_t nx) {
    return Rfn_IndexSteps(s, x1, y1, nx);
  }
  // Moves to the previous cell of the line: the step that led here was diagonal exactly when the
  // error term before it, which lies in [2 minor - 2 major, 2 minor), allows only that.
  void retreat() {
    if (error < straight_step + diagonal_step) {
      at -= major_stride + minor_stride;
      error -= diagonal_step;
    } else {
      at -= major_stride;
      error -= straight_step;
    }
  }
  // Moves to the next cell of the line. Written with masks rather than a branch: the choice
  // follows the line's slope, which a branch predictor cannot learn.
  void advance() {
    const int64_t diagonal = ~(error >> 63);  // every bit set or none
    at += major_stride + (minor_stride & diagonal);
    error += straight_step + ((diagonal_step - straight_step) & diagonal);
  }
};

class Rfn_Grid {
 public:
  double xmin;    // x of the centre of column 0 [m]
  double xmax;    // x of the centre of column nx-1 [m]
  double ymin;    // y of the centre of row 0 [m]
  double ymax;    // y of the centre of row ny-1 [m]
  double dx;      // column spacing [m]
  double dy;      // row spacing [m]
  double factor;  // scale factor, carried along only
  uint32_t nx;    // columns
  uint32_t ny;    // rows
  uint32_t n;     // cells, nx * ny

  // The default grid: 2 by 2 cells with centres at 0 and 1, spacing 1.
  Rfn_Grid();
  // Grid by extent: nx by ny cells whose first and last centres are (xmin, ymin) and (xmax, ymax).
  // nx and ny must be at least 1.
  Rfn_Grid(uint32_t nx, uint32_t ny, double xmin, double ymin, double xmax, double ymax, double factor);
  // Grid by origin and spacing: cell (0, 0) centred at (x0, y0). nx and ny must be at least 1.
  Rfn_Grid(double x0, double y0, double dx, double dy, uint32_t nx, uint32_t ny, double factor);
  Rfn_Grid(const Rfn_Grid&) = default;
  Rfn_Grid& operator=(const Rfn_Grid&) = default;
  virtual ~Rfn_Grid() = default;

  // Column (row) whose centre is nearest to p, clamped to 0..nx-1 (0..ny-1); half-way goes up.
  int32_t index_of_x(const kit::point& p) const;
  int32_t index_of_y(const kit::point& p) const;
  // Closed test of the rectangle [x0, x1] x [y0, y1] against the box of the cell centres.
  bool overlaps(double x0, double y0, double x1, double y1) const;
  // The grid of the cells both grids share; false (out unchanged) when the spacings differ or
  // the boxes of the centres do not meet.
  bool intersection(const Rfn_Grid& other, Rfn_Grid& out) const;
  // Cell (i, j) of this grid is cell (i + di, j + dj) of other; false (di, dj unchanged) when the
  // spacings differ in any bit.
  bool offset_in(const Rfn_Grid& other, int32_t& di, int32_t& dj) const;
  // Outer corner of cell (0, 0) and of the last cell.
  kit::point lower_left() const;
  kit::point upper_right() const;

  // Renders m into w through the legend, filling the pixel rectangle px0..px1 by py0..py1
  // (pixels counted from the window's lower-left corner, both ends included). Row 0 of m is at
  // the bottom of the window. Writes one "r .. g .. b .." line per legend item to standard output.
  void draw_matrix(kit::window& w, const Rfn_MatrixT<double, double>& m, const Rfn_Legend& legend,
                   uint32_t px0, uint32_t py0, uint32_t px1, uint32_t py1, uint32_t bottom_margin) const;

  // The row walk: every cell in row order, starting at (0, 0).
  class iterator {
   public:
    const Rfn_Grid* grid;
    uint32_t count;  // steps taken
    uint32_t x;      // current column
    uint32_t y;      // current row

    explicit iterator(const Rfn_Grid* g);
    iterator(const Rfn_Grid* g, uint32_t x, uint32_t y);
    virtual ~iterator() = default;
    virtual bool operator==(const iterator& other) const { return count == other.count; }
    virtual bool operator!=(const iterator& other) const { return count != other.count; }
    virtual uint32_t index() const { return count; }
    virtual bool done() const { return count >= grid->n; }
    virtual uint32_t operator++();
  };

  // The line walk from cell (x0, y0) to cell (x1, y1), both included (Bresenham's rule; a tie
  // of |dx| and |dy| is x-major).
  class iterator_line final : public iterator, public Rfn_LineSteps {
   public:
    uint32_t x0, y0, x1, y1;

    iterator_line(const Rfn_Grid* g, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    using iterator::operator==;
    using iterator::operator!=;
    uint32_t index() const override { return y * grid->nx + x; }
    bool done() const override { return count >= steps; }
    uint32_t operator++() override;
    virtual bool operator==(const iterator_line& o) const;
    virtual bool operator!=(const iterator_line& o) const { return !(*this == o); }
  };

  // The rim walk of the rectangle of cells [x0, x1] x [y0, y1]: from (x0, y0) east along row y0,
  // north along column x1, west along row y1 and south along column x0, each rim cell once.
  // A rectangle one cell wide or high is walked along its single row or column.
  class iterator_border final : public iterator {
   public:
    uint32_t x0, y0, x1, y1;
    uint32_t width;      // x1 - x0 + 1
    uint32_t height;     // y1 - y0 + 1
    uint32_t limit;      // rim cells
    uint32_t direction;  // 1 east, 0 north, 3 west, 2 south

    iterator_border(const Rfn_Grid* g, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    using iterator::operator==;
    using iterator::operator!=;
    uint32_t index() const override { return y * grid->nx + x; }
    bool done() const override { return count >= limit; }
    uint32_t operator++() override;
    virtual bool operator==(const iterator_border& o) const;
    virtual bool operator!=(const iterator_border& o) const { return !(*this == o); }
  };
};
