/*
 * Reads a building raster from a stream, checking the magic line, then the origin and cell size,
 * then the run-length bit matrix, and sets valid only when all three succeed. show turns the view
 * into a 0/1 block drawn through the two-class legend, and readout turns a mouse position into a
 * cell. One function-local window record serves every clutter through the forwarding handlers.
 */
#include "maps/clutter.h"

#include <algorithm>

#include "kit/format.h"
#include "kit/window.h"

// bits is allocated before any read, so the destructor has a matrix to delete after every early
// return.
Rfn_Clutter::Rfn_Clutter(std::istream& in) : legend(false, 2, 0.0, 1.0), bits(new Rfn_Runbitmatrix) {
  // The magic line: at most 4095 characters up to the line end.
  std::string line;
  char c = 0;
  while (line.size() < 4095 && in.get(c) && c != '\n') line += c;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line != clutter_file_magic) return;

  double cx0 = 0, cy0 = 0, cellsize = 0;
  if (!(in >> cx0 >> cy0 >> cellsize)) return;
  if (!bits->read(in)) return;
  rows = bits->nrows;
  cols = bits->ncols;
  // The column count becomes the grid's nx; the grid requires at least one row and one column.
  cells = Rfn_Grid(cx0, cy0, cellsize, cellsize, cols, rows, 1.0);
  // Example: 1000 columns give x1 = 299, and 120 columns give 119; x0 and y0 stay 0.
  x1 = static_cast<std::int32_t>(std::min<std::uint32_t>(cells.nx - 1, 299));
  y1 = static_cast<std::int32_t>(std::min<std::uint32_t>(cells.ny - 1, 299));
  valid = true;
}

Rfn_Clutter::~Rfn_Clutter() { delete bits; }

void Rfn_Clutter::set_view(std::int32_t vx0, std::int32_t vy0, std::int32_t vx1, std::int32_t vy1) {
  fit_view_range(vx0, vx1, static_cast<std::int32_t>(cols));
  fit_view_range(vy0, vy1, static_cast<std::int32_t>(rows));
  x0 = vx0;
  y0 = vy0;
  x1 = vx1;
  y1 = vy1;
}

void Rfn_Clutter::show(kit::window*, bool full, std::uint32_t px0, std::uint32_t py0, std::uint32_t px1,
                       std::uint32_t py1) {
  if (!valid || x1 < x0 || y1 < y0) return;
  Rfn_MapWindow<Rfn_Clutter>& record = clutter_map_window();
  full = record.begin_show(this, full);
  kit::window& w = *record.map_window;

  const auto bw = static_cast<std::uint32_t>(x1 - x0 + 1), bh = static_cast<std::uint32_t>(y1 - y0 + 1);
  Rfn_MatrixT<double, double> block(bh, bw, 0.0);
  for (std::uint32_t r = 0; r < bh; ++r)
    for (std::uint32_t c = 0; c < bw; ++c) block.ref(c, r) = is_building(x0 + c, y0 + r) ? 1.0 : 0.0;

  draw_raster_block(w, cells, block, legend, full, false, px0, py0, px1, py1);
}

std::string Rfn_Clutter::readout(const kit::window& w, double mx, double my) const {
  if (!valid) return std::string();
  const std::uint32_t c = readout_cell(mx, w.width(), x1 - x0 + 1, x0, cols);
  const std::uint32_t r = readout_cell(my, w.height(), y1 - y0 + 1, y0, rows);
  return kit::format("  %.8g,%.8g,%d  ", cells.xmin + c * cells.dx, cells.ymin + r * cells.dy,
                     is_building(c, r) ? 1 : 0);
}

Rfn_MapWindow<Rfn_Clutter>& clutter_map_window() {
  static Rfn_MapWindow<Rfn_Clutter> record(
      "Cellvane  -  Clutter", 100, {clutter_window_redraw_region, clutter_window_close, clutter_window_coord});
  return record;
}

void clutter_window_redraw(kit::window* w) { clutter_map_window().redraw(w); }
void clutter_window_redraw_region(kit::window* w, double x0, double y0, double x1, double y1) {
  clutter_map_window().redraw_region(w, x0, y0, x1, y1);
}
void clutter_window_close(kit::window* w) { clutter_map_window().close(w); }
void clutter_window_coord(kit::window* w, double x, double y) { clutter_map_window().coord(w, x, y); }
