#pragma once
// The genetic search's site map: the candidate stations laid on a small two-dimensional grid,
// one station per cell, spatial neighbours in neighbouring cells. It starts from an n x n map
// (station i at row = its rank by y, column = its rank by x) and merges randomly chosen
// neighbouring rows and columns, never two that would put two stations into one cell, until no
// merge is left. The draws come from GAlib's generator in its current state.
#include <list>
#include <vector>

#include "kit/point.h"
#include "network/station.h"

namespace kit {
class window;
}

// Row-major grid of ints: first index row, second column, both from 0.
struct Rfn_SiteGrid {
  int rows = 0;
  int columns = 0;
  std::vector<int> cells;

  Rfn_SiteGrid() = default;
  Rfn_SiteGrid(int r, int c) : rows(r), columns(c), cells(static_cast<size_t>(r) * c, 0) {}
  int& at(int r, int c) { return cells[static_cast<size_t>(r) * columns + c]; }
  int at(int r, int c) const { return cells[static_cast<size_t>(r) * columns + c]; }
};

class Rfn_SiteMap {
 public:
  // Margin of the outer boundary lines around the outermost stations [m].
  static constexpr double boundary_margin = 3.0;

  // Copies the stations; the map is n x n with every cell empty. The window (may be null) is
  // only shown to, never deleted.
  Rfn_SiteMap(const std::list<Rfn_Tx>& stations, kit::window* window);
  Rfn_SiteMap(const Rfn_SiteMap&) = delete;
  Rfn_SiteMap& operator=(const Rfn_SiteMap&) = delete;

  // Places the stations and merges rows and columns until none can be merged. With `show` and a
  // window every merge is drawn and the search's stop prompt may end the merging early.
  void build(bool show);

  // Cell values: 0 empty, i+1 station i, -(i+1) station i when it is fixed.
  Rfn_SiteGrid& grid() { return map_; }
  const Rfn_SiteGrid& grid() const { return map_; }
  // Per station (candidate index), the row-major linear index of its cell.
  std::vector<int> cell_index() const;
  bool has_stations() const { return !stations_.empty(); }
  kit::point position_of(int i) const;
  // Extremes of the two orders; meaningful only while building.
  double min_x() const;
  double max_x() const;
  double min_y() const;
  double max_y() const;

  // The steps of the build.
  void sort_by_coordinates();
  void init_boundaries(double x_low, double x_high, double y_low, double y_high);
  void place_stations();
  void init_candidates();
  void merge_columns(int entry);
  void merge_rows(int entry);
  void prune_after_column_merge(int column);
  void prune_after_row_merge(int row);

  void draw();

  // Merge candidates (boundaries b joining b-1 and b), for inspection.
  const std::vector<int>& column_candidates() const { return column_candidates_; }
  const std::vector<int>& row_candidates() const { return row_candidates_; }
  const std::list<int>& order_by_x() const { return by_x_; }
  const std::list<int>& order_by_y() const { return by_y_; }
  const std::vector<double>& x_boundaries() const { return x_boundaries_; }
  const std::vector<double>& y_boundaries() const { return y_boundaries_; }

 private:
  std::vector<Rfn_Tx> stations_;
  Rfn_SiteGrid map_;
  std::list<int> by_y_;
  std::list<int> by_x_;
  std::vector<double> x_boundaries_;
  std::vector<double> y_boundaries_;
  std::vector<int> column_candidates_;
  std::vector<int> row_candidates_;
  kit::window* window_ = nullptr;
  bool placed_ = false;
};

// Redraw handler of the site-map window: fills it white.
void site_map_window_redraw(kit::window* w);
