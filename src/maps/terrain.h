#pragma once
// The terrain: a height field paired with a building clutter map of the same cell spacing, with
// the offset between the two rasters and the grid of the cells they share. It answers where the
// cells are (the height field's grid), whether a point lies on the terrain, whether a point or
// cell is open ground, and the heights and building flags along a straight line of cells.
//
// Reference counted: a new terrain holds one reference (its creator's); holders call ref() when
// they take it and unref() when they let go; the last unref() deletes it.
//
// Profiles. The line of cells from (i0, j0) to (i1, j1) is the grid's line walk (Bresenham, both
// ends included, n = max(|i1 - i0|, |j1 - j0|) + 1 cells). Cell indexes are height-field cells; the
// building flag of height-field cell (i, j) is the clutter bit of clutter cell (i + offx, j + offy),
// and clutter cells outside the clutter raster count as open ground.
// - height_profile / height_profile_cells / clutter_profile: the plain forms.
// - profile (Rfn_Profile&): the fast form for the gain matrix (stations x users walks). One call
//   fills heights and building flags of the whole line in one pass: no virtual call and no
//   allocation per cell, and no allocation at all once the buffer has grown to the longest line
//   (Rfn_Profile::reserve(terrain.profile_capacity()) up front). Its values are identical to
//   those of the plain forms. It reads row-major copies of the heights and of the building
//   flags (a byte per height-field cell), decoded once when the terrain is loaded.
//
// Memory of a loaded terrain: the mapped height file (2 bytes per cell, pages of the file) and
// the copies (3 bytes per cell, copy_bytes), besides the clutter's runs. A load whose copies
// exceed the memory the system has available (kit::available_memory), or whose allocations fail,
// fails like any other load.
// A profile whose end cells are not both inside the height field is refused (false, n = 0).
#include <cstdint>
#include <string>
#include <vector>

#include "kit/point.h"
#include "maps/grid.h"
#include "maps/ref_counted.h"

namespace kit {
class window;
}
class Rfn_Heightfield;
class Rfn_Clutter;
class Rfn_TxBitvector;

// Heights and building flags along one line of cells; reused from call to call.
struct Rfn_Profile {
  std::int32_t n = 0;                 // cells on the line; entries 0..n-1 are valid
  std::vector<double> heights;        // height of each cell [m], the 16-bit value without scaling
  std::vector<std::uint8_t> building; // 1: building, 0: open ground
  std::vector<std::int32_t> xs;       // height-field column of each cell
  std::vector<std::int32_t> ys;       // height-field row of each cell
  bool with_cells = true;             // false: xs and ys are neither sized nor written

  // Makes room for lines of up to capacity cells, so later fills do not allocate.
  void reserve(std::uint32_t capacity);
};

class Rfn_Terrain : public Rfn_RefCounted<Rfn_Terrain> {
 public:
  static constexpr const char* ref_count_owner = "Rfn_Terrain";

  Rfn_Heightfield* heightfield = nullptr;  // one reference held; null when none
  Rfn_Clutter* clutter = nullptr;          // one reference held; null when none
  std::int32_t offx = 0;                   // clutter column = height-field column + offx
  std::int32_t offy = 0;                   // clutter row = height-field row + offy
  Rfn_Grid overlap;                        // the cells both rasters share

  Rfn_Terrain();
  virtual ~Rfn_Terrain();
  Rfn_Terrain(const Rfn_Terrain&) = delete;
  Rfn_Terrain& operator=(const Rfn_Terrain&) = delete;

  // Replaces the maps by those of the height file map_file and its clutter file (".urb").
  // Failures are told through kit::user_services().message() (a lack of memory silently);
  // afterwards either both maps are set (loaded) or neither.
  void load(const std::string& map_file);
  // Both maps exist and share one spacing (sets offx and offy). Tells "Terrain and clutter differ
  // in grid spacing." when both exist with different spacings.
  bool check_spacing();
  // Both maps exist and their grids share cells (sets overlap).
  bool compute_overlap();
  // Bytes of the cell copies of a height field of columns x rows.
  static std::uint64_t copy_bytes(std::uint32_t columns, std::uint32_t rows);
  bool loaded() const { return heightfield != nullptr && clutter != nullptr; }

  // The height field's grid, the cell grid of the whole system; only on a loaded terrain.
  const Rfn_Grid& grid() const;
  // The clutter's grid; only on a loaded terrain.
  const Rfn_Grid& clutter_grid() const;

  // p lies in the outer box of the overlap (edges included).
  bool contains(const kit::point& p) const;
  // Height-field cell (i, j) maps into the clutter raster.
  bool clutter_cell_valid(std::int32_t i, std::int32_t j) const;
  // The clutter cell nearest to p (clamped to the clutter) is not a building.
  bool is_outdoor(const kit::point& p) const;
  // The clutter cell of height-field cell (i, j) is not a building; outside the clutter: true.
  bool is_outdoor(std::int32_t i, std::int32_t j) const;
  // Height of height-field cell (i, j) [m]; the cell must lie in the height field.
  double height(std::int32_t i, std::int32_t j) const;
  // Building flag of every height-field cell, row-major (1: building); empty until the overlap
  // of loaded maps has been computed.
  const std::vector<std::uint8_t>& building_cells() const { return building_cells_; }
  // Height of every height-field cell, row-major (the 16-bit values); decoded with the flags.
  const std::vector<std::int16_t>& height_cells() const { return height_cells_; }
  // Both row-major copies above cover the height field (the overlap of loaded maps is computed).
  bool cells_decoded() const;
  // The longest line of cells: max(columns, rows) of the height field (0 when not loaded).
  std::uint32_t profile_capacity() const;

  // Heights along the line of cells; h grows to n entries when shorter.
  bool height_profile(std::int32_t i0, std::int32_t j0, std::int32_t i1, std::int32_t j1, std::int32_t& n,
                      std::vector<double>& h) const;
  // The same, with the column and row of every cell in xs and ys.
  bool height_profile_cells(std::int32_t i0, std::int32_t j0, std::int32_t i1, std::int32_t j1, std::int32_t& n,
                            std::vector<double>& h, std::vector<std::int32_t>& xs,
                            std::vector<std::int32_t>& ys) const;
  // Building bits along the same line (bit k: cell k); bits is resized when it holds fewer than n.
  bool clutter_profile(std::int32_t i0, std::int32_t j0, std::int32_t i1, std::int32_t j1,
                       Rfn_TxBitvector& bits) const;
  // The fast form: heights, building flags and cells of the line in one pass.
  bool profile(std::int32_t i0, std::int32_t j0, std::int32_t i1, std::int32_t j1, Rfn_Profile& out) const;

  // Main view: the height field's outer box filled grey1, the clutter's outer box outlined black.
  void draw_extent(kit::window& w) const;
  // Full display of the height field (clutter) in its map window.
  void show_heightfield(kit::window* w);
  void show_clutter(kit::window* w);

 private:
  // Fills building_cells_ from the clutter's runs over the height field's raster, and
  // height_cells_ from the height field's tiles; false, with nothing allocated, when the copies
  // exceed the memory available (std::bad_alloc when an allocation fails anyway).
  bool decode_cells();

  std::vector<std::uint8_t> building_cells_;
  std::vector<std::int16_t> height_cells_;
};

// The clutter file of a height file: the first ".map" in the file-name part (after the last "/")
// becomes ".urb"; a name without ".map" stays as it is.
std::string clutter_file_name(const std::string& map_file);
