/*
 * Maps a file of short heights and accepts it only when its info text holds xlc, ylc, gridsize,
 * minimum and maximum in that order with usable values, then builds the grid and a 14-class
 * legend. show copies the view into doubles, rebuilds the legend from the view's own range and
 * draws it. readout reports a cell's world position and height. One static window record serves
 * every height field.
 */
#include "maps/heightfield.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "kit/fatal.h"
#include "kit/format.h"
#include "kit/window.h"

namespace {

[[noreturn]] void height_field_assertion(int line, const char* text) {
  kit::fatal_error(kit::format("Assertion failed in file %s at line %d: %s", "Rfn_Heightfield", line, text));
}

}  // namespace

Rfn_Heightfield::Rfn_Heightfield(const std::string& file_name) : legend(false, 14, 550.0, 20.0) {
  // m becomes owned through heights only when accepted; each rejection deletes it here.
  auto* m = new Rfn_MappedMatrixT<short, double>(file_name.c_str());
  if (!m->mapped) {
    delete m;
    return;
  }
  std::istringstream info(m->info_text());
  std::string k[5];
  double v[5] = {};
  for (int i = 0; i < 5; ++i)
    if (!(info >> k[i] >> v[i])) k[i].clear();
  const double xlc = v[0], ylc = v[1], gridsize = v[2], minimum = v[3], maximum = v[4];
  // NaN fails every comparison here, and minimum, lying between 0 and a finite maximum, needs no
  // isfinite of its own.
  const bool accepted = k[0] == "xlc" && k[1] == "ylc" && k[2] == "gridsize" && k[3] == "minimum" &&
                        k[4] == "maximum" && minimum >= 0 && maximum >= minimum && gridsize > 0 &&
                        std::isfinite(xlc) && std::isfinite(ylc) && std::isfinite(gridsize) &&
                        std::isfinite(maximum) && m->rows > 1 && m->cols > 1 &&
                        // the far corner must be a number too: the grid's extent feeds the overlap
                        std::isfinite(xlc + (m->cols - 1) * gridsize) && std::isfinite(ylc + (m->rows - 1) * gridsize);
  if (!accepted) {
    delete m;
    return;
  }
  cells = Rfn_Grid(xlc, ylc, gridsize, gridsize, m->cols, m->rows, 1.0);
  // Example: minimum 100 and maximum 800 give steps of 50.
  legend = Rfn_Legend(false, 14, minimum, (maximum - minimum) / 14);
  heights = m;
  // Both name one object; only heights is deleted.
  mapped_ = m;
  x1 = static_cast<std::int32_t>(std::min<std::uint32_t>(cells.nx - 1, 299));
  y1 = static_cast<std::int32_t>(std::min<std::uint32_t>(cells.ny - 1, 299));
  valid = true;
}

Rfn_Heightfield::~Rfn_Heightfield() { delete heights; }

void Rfn_Heightfield::set_view(std::int32_t vx0, std::int32_t vy0, std::int32_t vx1, std::int32_t vy1) {
  // Unlike the clutter's view, this one must be at least two cells wide and high; equal ends stop
  // the program.
  if (!(vx1 > vx0)) height_field_assertion(294, "x1>x0");
  if (!(vy1 > vy0)) height_field_assertion(295, "y1>y0");
  fit_view_range(vx0, vx1, static_cast<std::int32_t>(cells.nx));
  fit_view_range(vy0, vy1, static_cast<std::int32_t>(cells.ny));
  x0 = vx0;
  y0 = vy0;
  x1 = vx1;
  y1 = vy1;
}

void Rfn_Heightfield::show(kit::window*, bool full, std::uint32_t px0, std::uint32_t py0, std::uint32_t px1,
                           std::uint32_t py1) {
  if (!valid) return;
  Rfn_MapWindow<Rfn_Heightfield>& record = terrain_map_window();
  full = record.begin_show(this, full);
  kit::window& w = *record.map_window;

  // The block of the view as doubles, row 0 at the south.
  const auto bw = static_cast<std::uint32_t>(x1 - x0 + 1), bh = static_cast<std::uint32_t>(y1 - y0 + 1);
  Rfn_MatrixT<double, double> block(bh, bw, 0.0);
  for (std::uint32_t r = 0; r < bh; ++r)
    for (std::uint32_t c = 0; c < bw; ++c)
      block.ref(c, r) = static_cast<double>(mapped_->at(static_cast<std::uint32_t>(x0) + c, static_cast<std::uint32_t>(y0) + r));
  double lo = 0, hi = 0;
  block.min_max(lo, hi);
  // The colours span the visible heights, not the file's: lo 200 and hi 480 give steps of 20.
  legend = Rfn_Legend(false, 14, lo, (hi - lo) / 14);

  draw_raster_block(w, cells, block, legend, full, true, px0, py0, px1, py1);
}

std::string Rfn_Heightfield::readout(const kit::window& w, double mx, double my) const {
  if (!valid) return std::string();
  const std::uint32_t c = readout_cell(mx, w.width(), x1 - x0 + 1, x0, heights->cols);
  const std::uint32_t r = readout_cell(my, w.height(), y1 - y0 + 1, y0, heights->rows);
  // The height is read from the whole matrix at the read-out cell, not from the block.
  return kit::format("  %g,%g,%g  ", cells.xmin + c * cells.dx, cells.ymin + r * cells.dy,
                     static_cast<double>(mapped_->at(c, r)));
}

Rfn_MapWindow<Rfn_Heightfield>& terrain_map_window() {
  static Rfn_MapWindow<Rfn_Heightfield> record(
      "Cellvane  -  Terrain", 100, {terrain_window_redraw_region, terrain_window_close, terrain_window_coord});
  return record;
}

void terrain_window_redraw(kit::window* w) { terrain_map_window().redraw(w); }
void terrain_window_redraw_region(kit::window* w, double x0, double y0, double x1, double y1) {
  terrain_map_window().redraw_region(w, x0, y0, x1, y1);
}
void terrain_window_close(kit::window* w) { terrain_map_window().close(w); }
void terrain_window_coord(kit::window* w, double x, double y) { terrain_map_window().coord(w, x, y); }
