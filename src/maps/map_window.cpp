/*
 * Keeps a list of every map-window record, so that release_map_windows can reach all of their
 * windows, and a list of windows the user closed, which are deleted only at the next ensure_window
 * or at release. ensure_window creates a window with its kind's handlers and displays it.
 * refit_to_size, clamp_region and draw_raster_block serve a member's show operation.
 * fit_view_range, range_around and readout_cell work out the view and the cell under the mouse
 * along one axis.
 */
#include "maps/map_window.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "maps/grid.h"
#include "maps/legend.h"
#include "maps/matrix.h"

namespace {

// Every map-window record, for release_map_windows().
std::vector<Rfn_MapWindowBase*>& records() {
  static std::vector<Rfn_MapWindowBase*> all;
  return all;
}

// Windows the user closed, waiting to be deleted outside their own close handler.
std::vector<kit::window*>& closed_windows() {
  static std::vector<kit::window*> pending;
  return pending;
}

void delete_closed_windows() {
  // The shared list is emptied before any delete, so the loop walks a private list that nothing
  // else changes.
  std::vector<kit::window*> pending;
  pending.swap(closed_windows());
  for (kit::window* w : pending) delete w;
}

}  // namespace

Rfn_MapWindowBase::Rfn_MapWindowBase(Rfn_MapWindowHandlers handlers) : handlers_(std::move(handlers)) {
  records().push_back(this);
}

Rfn_MapWindowBase::~Rfn_MapWindowBase() {
  // At program end the window system may already be gone: windows are released through
  // release_map_windows() before that, not here.
  auto& all = records();
  // Erase-remove drops every entry equal to this record.
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void Rfn_MapWindowBase::release() {
  // The record is cleared before the delete, so any handler that runs for w afterwards finds
  // map_window different from w and returns.
  kit::window* w = map_window;
  map_window = nullptr;
  displayed = false;
  delete w;
  let_go_of_shown();
}

bool Rfn_MapWindowBase::ensure_window(const char* caption, bool to_front) {
  // Windows closed earlier are deleted here, outside their own close handlers.
  delete_closed_windows();
  bool created = false;
  if (map_window == nullptr) {
    // The coordinate display is switched on only when the kind gave a read-out handler.
    const bool readout = static_cast<bool>(handlers_.coord);
    map_window = new kit::window(300, 300, caption);
    map_window->set_bg_color(kit::white);
    map_window->set_show_coordinates(readout);
    if (readout) map_window->set_coord_handler(handlers_.coord);
    map_window->set_redraw(handlers_.redraw_region);
    map_window->set_window_delete_handler(handlers_.close);
    map_window->init(0, 300, 0);
    created = true;
  }
  if (!displayed) {
    map_window->display(kit::place_max, kit::place_min, nullptr);
    displayed = true;
  } else if (to_front) {
    map_window->raise();
  }
  return created;
}

bool Rfn_MapWindowBase::refit_to_size() {
  const int w = map_window->width(), h = map_window->height();
  // Both sizes start at 0, so the first show after a window is created normally refits.
  if (w == known_width && h == known_height) return false;
  known_width = w;
  known_height = h;
  if (w > 0) map_window->init(0, w, 0);
  return true;
}

void Rfn_MapWindowBase::close_window() {
  kit::window* w = map_window;
  if (w == nullptr) return;
  w->close();
  int val = 0;
  double x = 0, y = 0;
  // Empties the closed window's event queue.
  while (w->get_event(val, x, y) != kit::no_event) {
  }
  // Not deleted here, because this runs inside the window's own close handler.
  closed_windows().push_back(w);
  map_window = nullptr;
  displayed = false;
}

void Rfn_MapWindowBase::clamp_region(double x0, double y0, double x1, double y1, std::uint32_t& px0,
                                     std::uint32_t& py0, std::uint32_t& px1, std::uint32_t& py1) const {
  const double wmax = map_window->width() - 1, hmax = map_window->height() - 1;
  auto clamp = [](double v, double top) {
    // The negated test also sends NaN to 0.
    if (!(v >= 0)) return std::uint32_t{0};  // below 0 (or not a number)
    // top is below 0 only for a window with no pixels, which clamps to 0.
    if (v > top) return static_cast<std::uint32_t>(top < 0 ? 0 : top);
    return static_cast<std::uint32_t>(std::trunc(v));
  };
  px0 = clamp(x0, wmax);
  px1 = clamp(x1, wmax);
  py0 = clamp(y0, hmax);
  py1 = clamp(y1, hmax);
}

void release_map_windows() {
  for (Rfn_MapWindowBase* r : records()) r->release();
  delete_closed_windows();
}

void draw_raster_block(kit::window& w, const Rfn_Grid& cells, const Rfn_MatrixT<double, double>& block,
                       const Rfn_Legend& legend, bool full, bool clear_first, std::uint32_t px0, std::uint32_t py0,
                       std::uint32_t px1, std::uint32_t py1) {
  w.start_buffering();
  if (full) {
    if (clear_first) w.draw_filled_rectangle(w.xmin(), w.ymin(), w.xmax(), w.ymax(), kit::white);
    cells.draw_matrix(w, block, legend, 0, 0, static_cast<std::uint32_t>(w.width() - 1),
                      static_cast<std::uint32_t>(w.height() - 1), 0);
    w.flush_buffer();
  } else {
    cells.draw_matrix(w, block, legend, px0, py0, px1, py1, 0);
    w.flush_buffer(px0, py0, px1, py1);
  }
  w.stop_buffering();
}

void fit_view_range(std::int32_t& a0, std::int32_t& a1, std::int32_t n) {
  // From a0 -5, a1 94 and n 300 the width 99 gives 0..99; from 250..349 it gives 200..299; a range
  // wider than the raster ends clipped at 0.
  const std::int32_t w = a1 - a0;
  if (a0 < 0) {
    a0 = 0;
    a1 = w;
  }
  if (a1 > n - 1) {
    a1 = n - 1;
    a0 = a1 - w;
  }
  a0 = std::max(a0, 0);
}

void range_around(std::int32_t centre, std::int64_t radius, std::int32_t n, std::int32_t& a0, std::int32_t& a1) {
  radius = std::max<std::int64_t>(radius, 1);
  // Two times radius cells cover the raster: n 300 with radius 150 gives 0..299, while radius 100
  // around 50 gives -50..149, which fit_view_range moves to 0..199.
  if (2 * radius - 1 >= std::int64_t{n} - 1) {  // as wide as the raster or wider
    a0 = 0;
    a1 = n - 1;
    return;
  }
  // Narrower than the raster: both ends lie within half a raster of it, well inside 32 bits.
  a0 = static_cast<std::int32_t>(centre - radius);
  a1 = static_cast<std::int32_t>(centre + radius - 1);
  fit_view_range(a0, a1, n);
}

std::uint32_t readout_cell(double mouse, double pixels, std::int32_t shown, std::int32_t first, std::uint32_t n) {
  // The mouse at 150 of 300 pixels, with 100 cells shown from cell 200, gives trunc(50) + 200 =
  // 250.
  const double c = std::trunc(shown * (mouse / pixels)) + first;
  if (!(c >= 0)) return 0;  // below the raster (or not a number)
  if (c > n - 1.0) return n - 1;
  return static_cast<std::uint32_t>(c);
}
