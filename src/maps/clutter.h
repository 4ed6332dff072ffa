#pragma once
// The urban clutter map: for every cell of a raster whether it holds a building, read from a
// run-length coded clutter file (".urb"), with its grid in world coordinates, a two-class legend
// and a view of at most 300 by 300 cells for the clutter window. Reference counted (ref / unref);
// a new clutter holds one reference, its creator's.
#include <cstdint>
#include <istream>
#include <string>

#include "maps/grid.h"
#include "maps/legend.h"
#include "maps/map_window.h"
#include "maps/matrix.h"
#include "maps/ref_counted.h"
#include "maps/runbits.h"

namespace kit {
class window;
}

// The first line of a clutter file.
inline constexpr char clutter_file_magic[] = "# run length coded urban cluttering, Teluvia building clutter v1.0";

class Rfn_Clutter : public Rfn_RefCounted<Rfn_Clutter> {
 public:
  static constexpr const char* ref_count_owner = "Rfn_Clutter";

  Rfn_Legend legend;
  Rfn_Grid cells;                       // the cells in world coordinates
  Rfn_Runbitmatrix* bits = nullptr;     // the building bits, owned
  bool valid = false;                   // the magic line matched and the whole file was read
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the view, both ends included
  std::uint32_t rows = 0;
  std::uint32_t cols = 0;

  // Reads a clutter file from an open text stream: the magic line (one trailing "\r" dropped),
  // x0, y0 and the cell size, then the bit matrix. Callers test valid.
  explicit Rfn_Clutter(std::istream& in);
  ~Rfn_Clutter();
  Rfn_Clutter(const Rfn_Clutter&) = delete;
  Rfn_Clutter& operator=(const Rfn_Clutter&) = delete;

  const Rfn_Grid& grid() const { return cells; }
  Rfn_Runbitmatrix* bitmatrix() { return bits; }
  const Rfn_Runbitmatrix* bitmatrix() const { return bits; }
  // Building bit of column i, row j; cells outside the raster are open ground.
  bool is_building(std::int64_t i, std::int64_t j) const { return bits->get(i, j); }

  // The view, kept inside the bit matrix as the height field's view is.
  void set_view(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
  // Shows the view in the clutter window, entirely or the pixel rectangle px0..px1 by py0..py1.
  void show(kit::window* w, bool full, std::uint32_t px0, std::uint32_t py0, std::uint32_t px1, std::uint32_t py1);
  // The read-out text for the mouse at world (x, y) of the clutter window.
  std::string readout(const kit::window& w, double x, double y) const;
};

// The clutter window's record and its handlers. The record installs the region redraw, the close
// and the read-out handler on the window; the plain redraw, which shows the whole window again,
// is not installed, since the kit keeps only the later of the two redraw forms.
Rfn_MapWindow<Rfn_Clutter>& clutter_map_window();
void clutter_window_redraw(kit::window* w);
void clutter_window_redraw_region(kit::window* w, double x0, double y0, double x1, double y1);
void clutter_window_close(kit::window* w);
void clutter_window_coord(kit::window* w, double x, double y);
