/*
 * Lays the stations on a compact grid for the genome. Each station starts in its own row and
 * column, ranked by y and by x, and randomly chosen neighbouring rows or columns are then merged
 * while no station faces another across the boundary. build runs the whole sequence (sort,
 * boundaries, placement, candidate lists, merges) and keeps only the grid, which cell_index turns
 * into each station's linear cell. When shown, every merge is drawn as station dots and boundary
 * lines, and a stop request ends merging early.
 */
#include "search/site_map.h"

#include <algorithm>

#include <ga/garandom.h>

#include "kit/color.h"
#include "kit/format.h"
#include "kit/services.h"
#include "kit/window.h"

namespace {

void remove_value(std::vector<int>& v, int value) {
  v.erase(std::remove(v.begin(), v.end(), value), v.end());
}

// Removes the entry at `entry` and lowers every remaining value above `b` by one.
void drop_merged(std::vector<int>& candidates, int entry, int b) {
  candidates.erase(candidates.begin() + entry);
  // Row and column indices past the merged boundary have moved down by one, so the candidates
  // naming them must follow.
  for (int& c : candidates)
    if (c > b) --c;
}

// Inserts i before the first entry whose coordinate is >= that of i (appends when none).
template <class Coordinate>
void insert_ordered(std::list<int>& order, int i, Coordinate coordinate) {
  const double v = coordinate(i);
  // A station goes in front of earlier ones with an equal coordinate. Each insertion scans the
  // list, so sorting takes quadratic time.
  auto it = std::find_if(order.begin(), order.end(), [&](int k) { return coordinate(k) >= v; });
  order.insert(it, i);
}

// Boundary lines: the low value, the midpoints between neighbours of the order, the high value.
std::vector<double> boundaries(const std::list<int>& order, double low, double high,
                               const std::vector<double>& coordinate) {
  std::vector<double> out{low};
  // The order is ascending, so each value is the midpoint of two neighbours: coordinates 2 and 6
  // give 4.
  for (auto p = order.begin(), q = std::next(p); p != order.end() && q != order.end(); ++p, ++q)
    out.push_back(coordinate[*p] + std::abs(coordinate[*q] - coordinate[*p]) / 2.0);
  out.push_back(high);
  return out;
}

// Position (0-based) of value i in the order.
int rank_in(const std::list<int>& order, int i) {
  return static_cast<int>(std::distance(order.begin(), std::find(order.begin(), order.end(), i)));
}

}  // namespace

// The grid starts n x n for n stations, one row and one column each, before any merge.
Rfn_SiteMap::Rfn_SiteMap(const std::list<Rfn_Tx>& stations, kit::window* window)
    : stations_(stations.begin(), stations.end()),
      map_(static_cast<int>(stations.size()), static_cast<int>(stations.size())),
      window_(window) {}

kit::point Rfn_SiteMap::position_of(int i) const { return stations_[i].planar_position(); }
double Rfn_SiteMap::min_x() const { return stations_[by_x_.front()].position.x; }
double Rfn_SiteMap::max_x() const { return stations_[by_x_.back()].position.x; }
double Rfn_SiteMap::min_y() const { return stations_[by_y_.front()].position.y; }
double Rfn_SiteMap::max_y() const { return stations_[by_y_.back()].position.y; }

std::vector<int> Rfn_SiteMap::cell_index() const {
  std::vector<int> index(stations_.size(), 0);
  for (int r = 0; r < map_.rows; ++r)
    for (int c = 0; c < map_.columns; ++c) {
      const int v = map_.at(r, c);
      if (v == 0) continue;
      // A positive cell holds station + 1 and a negative one -(station + 1) for a fixed station,
      // so cell -3 is station 2.
      const int s = v > 0 ? v - 1 : -v - 1;
      index[s] = r * map_.columns + c;
    }
  return index;
}

void Rfn_SiteMap::sort_by_coordinates() {
  by_x_.clear();
  by_y_.clear();
  if (stations_.empty()) return;
  by_x_.push_back(0);
  by_y_.push_back(0);
  auto x = [this](int k) { return stations_[k].position.x; };
  auto y = [this](int k) { return stations_[k].position.y; };
  for (int i = 1; i < static_cast<int>(stations_.size()); ++i) {
    insert_ordered(by_y_, i, y);
    insert_ordered(by_x_, i, x);
  }
}

void Rfn_SiteMap::init_boundaries(double x_low, double x_high, double y_low, double y_high) {
  std::vector<double> xs, ys;
  for (const Rfn_Tx& t : stations_) {
    xs.push_back(t.position.x);
    ys.push_back(t.position.y);
  }
  x_boundaries_ = boundaries(by_x_, x_low, x_high, xs);
  y_boundaries_ = boundaries(by_y_, y_low, y_high, ys);
}

void Rfn_SiteMap::place_stations() {
  for (int i = 0; i < static_cast<int>(stations_.size()); ++i) {
    const int row = rank_in(by_y_, i);
    const int column = rank_in(by_x_, i);
    // Ranks are distinct, so after placement every row and every column holds exactly one station.
    map_.at(row, column) = stations_[i].status == tx_fixed ? -(i + 1) : i + 1;
  }
  placed_ = true;
}

void Rfn_SiteMap::init_candidates() {
  column_candidates_.clear();
  row_candidates_.clear();
  // Candidate b merges column (row) b into b - 1. Boundary 0 has nothing before it, so candidates
  // run from 1 to n - 1.
  for (int b = 1; b < static_cast<int>(stations_.size()); ++b) {
    column_candidates_.push_back(b);
    row_candidates_.push_back(b);
  }
}

void Rfn_SiteMap::merge_columns(int entry) {
  const int b = column_candidates_[entry];
  Rfn_SiteGrid merged(map_.rows, map_.columns - 1);
  for (int r = 0; r < map_.rows; ++r)
    for (int c = 0; c < map_.columns; ++c) {
      // Occupied cells of column b move into column b - 1, and pruning keeps only boundaries with
      // no row occupied on both sides. Example: A(0,0), B(1,5), C(2,1) place A at (0,0), C at
      // (1,2) and B at (2,1). Merging boundary 1 gives rows A_, _C and B_, with candidate 2
      // renumbered to 1.
      if (c < b)
        merged.at(r, c) = map_.at(r, c);
      else if (map_.at(r, c) != 0)
        merged.at(r, c - 1) = map_.at(r, c);
    }
  drop_merged(column_candidates_, entry, b);
  // x_boundaries_[b] is the line between columns b - 1 and b, so it disappears with the merge.
  if (b < static_cast<int>(x_boundaries_.size())) x_boundaries_.erase(x_boundaries_.begin() + b);
  map_ = std::move(merged);
  // Only boundaries next to the merged column can have become blocked.
  prune_after_column_merge(b - 1);
}

void Rfn_SiteMap::merge_rows(int entry) {
  const int b = row_candidates_[entry];
  Rfn_SiteGrid merged(map_.rows - 1, map_.columns);
  for (int r = 0; r < map_.rows; ++r)
    for (int c = 0; c < map_.columns; ++c) {
      if (r < b)
        merged.at(r, c) = map_.at(r, c);
      else if (map_.at(r, c) != 0)
        merged.at(r - 1, c) = map_.at(r, c);
    }
  drop_merged(row_candidates_, entry, b);
  if (b < static_cast<int>(y_boundaries_.size())) y_boundaries_.erase(y_boundaries_.begin() + b);
  map_ = std::move(merged);
  prune_after_row_merge(b - 1);
}

void Rfn_SiteMap::prune_after_column_merge(int c) {
  const int last_row = map_.rows - 1, last_column = map_.columns - 1;
  for (int r = 0; r <= last_row; ++r) {
    // Stations in rows r and r + 1 of merged column c now block row boundary r + 1.
    if (r < last_row && map_.at(r, c) != 0 && map_.at(r + 1, c) != 0)
      remove_value(row_candidates_, r + 1);
    // Stations left or right of the merged column block column boundaries c and c + 1.
    if (c > 0 && map_.at(r, c - 1) != 0 && map_.at(r, c) != 0) remove_value(column_candidates_, c);
    if (c < last_column && map_.at(r, c) != 0 && map_.at(r, c + 1) != 0)
      remove_value(column_candidates_, c + 1);
  }
}

void Rfn_SiteMap::prune_after_row_merge(int r) {
  const int last_row = map_.rows - 1, last_column = map_.columns - 1;
  for (int c = 0; c <= last_column; ++c) {
    if (c < last_column && map_.at(r, c) != 0 && map_.at(r, c + 1) != 0)
      remove_value(column_candidates_, c + 1);
    if (r > 0 && map_.at(r - 1, c) != 0 && map_.at(r, c) != 0) remove_value(row_candidates_, r);
    if (r < last_row && map_.at(r, c) != 0 && map_.at(r + 1, c) != 0)
      remove_value(row_candidates_, r + 1);
  }
}

void Rfn_SiteMap::build(bool show) {
  if (stations_.empty()) return;
  sort_by_coordinates();
  init_boundaries(min_x() - boundary_margin, max_x() + boundary_margin, min_y() - boundary_margin,
                  max_y() + boundary_margin);
  place_stations();
  init_candidates();
  const bool shown = show && window_ != nullptr;
  if (shown) {
    window_->set_redraw(site_map_window_redraw);
    draw();
  }
  while (!column_candidates_.empty() || !row_candidates_.empty()) {
    bool columns;
    // While both lists hold candidates, columns and rows are chosen with equal odds.
    if (!column_candidates_.empty() && !row_candidates_.empty())
      columns = GAFlipCoin(0.5f);
    else
      columns = !column_candidates_.empty();
    std::vector<int>& chosen = columns ? column_candidates_ : row_candidates_;
    const int entry = GARandomInt(0, static_cast<int>(chosen.size()) - 1);
    if (columns)
      merge_columns(entry);
    else
      merge_rows(entry);
    if (show) {
      // Emptying both lists ends the loop and keeps the map merged so far. The poll runs whenever
      // show is set, even without a window.
      if (kit::user_services().stop_requested()) {
        column_candidates_.clear();
        row_candidates_.clear();
      }
      draw();
    }
  }
  if (shown)
    window_->acknowledge(kit::format("Final map dimensions: %dx%d", map_.rows, map_.columns));
  // Only map_ outlives the build. With placed_ false, later calls to draw return at once.
  placed_ = false;
  x_boundaries_.clear();
  y_boundaries_.clear();
  column_candidates_.clear();
  row_candidates_.clear();
  by_x_.clear();
  by_y_.clear();
}

void Rfn_SiteMap::draw() {
  if (window_ == nullptr || !placed_ || stations_.empty()) return;
  kit::window& w = *window_;
  w.start_buffering();
  w.draw_filled_rectangle(w.xmin(), w.ymin(), w.xmax(), w.ymax(), kit::white);
  const int previous = w.set_node_width(4);
  for (const Rfn_Tx& t : stations_) w.draw_node(t.planar_position(), kit::green);
  w.set_node_width(previous);
  // The lines span the station extent plus boundary_margin, the same margin build used for the
  // outer boundaries.
  for (double x : x_boundaries_)
    w.draw_segment(x, min_y() - boundary_margin, x, max_y() + boundary_margin, kit::blue);
  for (double y : y_boundaries_)
    w.draw_segment(min_x() - boundary_margin, y, max_x() + boundary_margin, y, kit::blue);
  w.flush_buffer();
  w.stop_buffering();
}

// Only blanks the window; during build the map itself is drawn by draw after each merge.
void site_map_window_redraw(kit::window* w) {
  w->draw_filled_rectangle(w->xmin(), w->ymin(), w->xmax(), w->ymax(), kit::white);
}
