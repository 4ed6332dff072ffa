#pragma once
// The path-loss coverage map around one base station: one loss value [dB] per cell of a block of
// the terrain grid, a colour legend for it and the block's own unit grid; shown in the coverage
// window, one map at a time, with a read-out of the loss under the mouse. Reference counted
// (ref / unref): a new map holds one reference, its creator's; the coverage window holds one to
// the map it shows.
//
// compute_coverage fills a map ray by ray: from the station's cell to every rim cell of the block
// in the rim walk's order, each cell taking the loss of the first ray that reaches it (a value of
// 0.0 marks a cell not computed yet, and the station's own cell stays 0.0).
#include <cstdint>
#include <functional>
#include <string>

#include "maps/grid.h"
#include "maps/legend.h"
#include "maps/map_window.h"
#include "maps/matrix.h"
#include "maps/ref_counted.h"

namespace kit {
class window;
}
class Rfn_Terrain;
struct Rfn_XiaBertoniParameters;
class Rfn_Tx;
class Rfn_Rx;

class Rfn_Coverage : public Rfn_RefCounted<Rfn_Coverage> {
 public:
  static constexpr const char* ref_count_owner = "Rfn_Coverage";

  Rfn_ExtMatrixT<double, double> values;  // (column, row): path loss [dB]; 0.0 not computed
  Rfn_Legend legend;                      // 14 classes of 10 dB from 50 dB
  Rfn_Grid grid;                          // the block's cells

  // A map of grid's columns and rows, every value 0.0.
  explicit Rfn_Coverage(const Rfn_Grid& grid);
  Rfn_Coverage(const Rfn_Coverage&) = delete;
  Rfn_Coverage& operator=(const Rfn_Coverage&) = delete;

  // Shows the map in the coverage window, entirely or the pixel rectangle px0..px1 by py0..py1.
  void show(kit::window* w, bool full, std::uint32_t px0, std::uint32_t py0, std::uint32_t px1, std::uint32_t py1);
  // The read-out text for the mouse at world (x, y) of the coverage window.
  std::string readout(const kit::window& w, double x, double y) const;

 private:
  friend class Rfn_RefCounted<Rfn_Coverage>;  // deletes the map when its last holder lets go
  ~Rfn_Coverage() = default;
};

// The coverage window's record and its handlers. The record installs the region redraw, the close
// and the read-out handler on the window; the plain redraw, which shows the whole window again,
// is not installed, since the kit keeps only the later of the two redraw forms.
Rfn_MapWindow<Rfn_Coverage>& coverage_map_window();
void coverage_window_redraw(kit::window* w);
void coverage_window_redraw_region(kit::window* w, double x0, double y0, double x1, double y1);
void coverage_window_close(kit::window* w);
void coverage_window_coord(kit::window* w, double x, double y);

// The block of terrain-grid cells a coverage map covers, both ends included.
struct Rfn_CellBlock {
  std::int32_t i0 = 0, j0 = 0, i1 = 0, j1 = 0;
  std::uint32_t width() const { return static_cast<std::uint32_t>(i1 - i0 + 1); }
  std::uint32_t height() const { return static_cast<std::uint32_t>(j1 - j0 + 1); }
};

// The block of 2 * radius by 2 * radius cells around cell (i, j) of a grid, moved (not shrunk)
// inside the grid; a radius beyond the grid gives the whole grid.
Rfn_CellBlock coverage_block(const Rfn_Grid& grid, std::int32_t i, std::int32_t j, std::int64_t radius);

// Fills map (of the block's size, all 0.0) with the path loss -10 log10(gain) [dB] of the
// Xia-Bertoni model with the given parameters, over the ray's profile from the station's cell up
// to the cell itself, from the station tx (located on the terrain's grid, its cell inside the
// block) to the cells of the block that the rays to the rim reach; building cells only when
// in_buildings. The probe is the mobile user moved from cell to cell (its height is kept).
// Writes the progress texts through the user services' status line, from the calling thread
// alone. threads > 1 (0: one per core) shares the rays among that many members of the worker
// team with results and texts identical to one thread's; the texts follow the rays as they are
// finished. rim_cell_done(i), when given, runs on the thread that handled rim cell i (in rim
// order from 0) once its ray is computed, before the cell counts for the progress.
void compute_coverage(Rfn_Coverage& map, Rfn_Terrain& terrain, const Rfn_XiaBertoniParameters& parameters,
                      const Rfn_Tx& tx, Rfn_Rx& probe, const Rfn_CellBlock& block, bool in_buildings,
                      unsigned threads = 1, const std::function<void(std::uint32_t)>& rim_cell_done = {});
