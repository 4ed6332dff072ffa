#pragma once
// The terrain height map: the memory-mapped heights of one terrain height file, the grid that
// places them in the world, a colour legend for their display and the view, the block of at most
// 300 by 300 cells that the terrain window shows. Reference counted (ref / unref); a new field
// holds one reference, its creator's.
#include <cstdint>
#include <string>

#include "maps/grid.h"
#include "maps/legend.h"
#include "maps/map_window.h"
#include "maps/mapped_matrix.h"
#include "maps/ref_counted.h"

namespace kit {
class window;
}

class Rfn_Heightfield : public Rfn_RefCounted<Rfn_Heightfield> {
 public:
  static constexpr const char* ref_count_owner = "Rfn_Heightfield";

  Rfn_Legend legend;
  Rfn_Grid cells;                                       // the cells in world coordinates
  Rfn_MatrixT<short, double>* heights = nullptr;        // owned; null when no file was read
  bool valid = false;                                   // the file was read and passed every check
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;          // the view, both ends included

  // Reads the height file (header checks, information text "xlc x ylc y gridsize g minimum lo
  // maximum hi", lo >= 0, hi >= lo, g > 0, more than one row and column, finite numbers and a
  // finite far corner). The object always comes into being; callers test valid and delete an
  // invalid field.
  explicit Rfn_Heightfield(const std::string& file_name);
  virtual ~Rfn_Heightfield();
  Rfn_Heightfield(const Rfn_Heightfield&) = delete;
  Rfn_Heightfield& operator=(const Rfn_Heightfield&) = delete;

  const Rfn_Grid& grid() const { return cells; }
  Rfn_MatrixT<short, double>* matrix() { return heights; }
  // The heights in their mapped form, for reads without a virtual call; null when not valid.
  const Rfn_MappedMatrixT<short, double>* mapped() const { return mapped_; }
  // Height of column x, row y [m]; the cell must lie in the field.
  short height_at(std::uint32_t x, std::uint32_t y) const { return mapped_->at(x, y); }

  // The view: columns x0..x1 and rows y0..y1, moved inside the field keeping its size when it
  // fits, clipped at 0. x1 <= x0 or y1 <= y0 is a programming error (prints and aborts).
  void set_view(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
  // Shows the view in the terrain window, entirely or the pixel rectangle px0..px1 by py0..py1.
  void show(kit::window* w, bool full, std::uint32_t px0, std::uint32_t py0, std::uint32_t px1, std::uint32_t py1);
  // The read-out text for the mouse at world (x, y) of the terrain window.
  std::string readout(const kit::window& w, double x, double y) const;

 private:
  Rfn_MappedMatrixT<short, double>* mapped_ = nullptr;
};

// The terrain window's record and its handlers. The record installs the region redraw, the close
// and the read-out handler on the window; the plain redraw, which shows the whole window again,
// is not installed, since the kit keeps only the later of the two redraw forms.
Rfn_MapWindow<Rfn_Heightfield>& terrain_map_window();
void terrain_window_redraw(kit::window* w);
void terrain_window_redraw_region(kit::window* w, double x0, double y0, double x1, double y1);
void terrain_window_close(kit::window* w);
void terrain_window_coord(kit::window* w, double x, double y);
