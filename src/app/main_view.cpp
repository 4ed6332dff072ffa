// The main window's picture: terrain extent, distribution outline, assignment lines, users by
// service class and stations by status; and the fit of the world coordinates to the loaded data.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "app/planner.h"
#include "kit/window.h"
#include "maps/terrain.h"
#include "engine/assignment.h"
#include "traffic/distribution.h"

namespace {

// A data box of no width (a single position, say) is widened to min_view_width [m] around its
// centre: the window needs a non-empty x range.
constexpr double min_view_width = 100.0;

// Palette colour of a station by status; -1: not drawn.
int station_color(int status) {
  switch (status) {
    case tx_usable:
      return kit::green;
    case tx_selected:
      return kit::black;
    case tx_not_selected:
      return kit::red;
    case tx_fixed:
      return kit::violet;
    case tx_excluded:
      return kit::orange;
    default:
      return -1;
  }
}

}  // namespace

kit::point max_point(const kit::point& a, const kit::point& b) {
  return kit::point(a.x <= b.x ? b.x : a.x, a.y <= b.y ? b.y : a.y);
}

void Rfn_Planner::copy_assignment_to_users() {
  if (assignment == nullptr) return;
  const std::vector<int>& serving = assignment->serving;
  const std::vector<int>& station_of = assignment->used_station;
  std::size_t i = 0;
  for (Rfn_Rx& u : users) {
    int number = -1;
    if (i < serving.size() && serving[i] >= 0 && static_cast<std::size_t>(serving[i]) < station_of.size()) {
      number = station_of[serving[i]];
    }
    u.serving_tx = number;
    ++i;
  }
}

void Rfn_Planner::redraw() {
  if (window == nullptr) return;
  kit::window& w = *window;
  w.start_buffering();
  w.draw_filled_rectangle(w.xmin(), w.ymin(), w.xmax(), w.ymax(), kit::white);
  if (terrain != nullptr) terrain->draw_extent(w);
  if (distribution != nullptr) distribution->draw(&w, kit::color(kit::yellow));
  if (assignment != nullptr) {
    copy_assignment_to_users();
    std::vector<kit::point> position;  // by station number
    position.reserve(stations.size());
    for (const Rfn_Tx& s : stations) position.push_back(s.planar_position());
    for (const Rfn_Rx& u : users) {
      if (u.serving_tx < 0 || static_cast<std::size_t>(u.serving_tx) >= position.size()) continue;
      w.draw_segment(u.planar_position(), position[u.serving_tx], kit::pink);
    }
  }
  for (const Rfn_Rx& u : users) w.draw_point(u.planar_position(), kit::color(u.service_class + 1));
  if (!stations.empty()) {
    w.set_node_width(4);
    for (const Rfn_Tx& s : stations) {
      const int c = station_color(s.status);
      if (c >= 0) w.draw_node(s.planar_position(), c);
    }
  }
  w.flush_buffer();
  w.stop_buffering();
}

void Rfn_Planner::refit_coordinates() {
  if (window == nullptr) return;
  double xmin = DBL_MAX;
  double xmax = -DBL_MAX;
  double ymin = DBL_MAX;
  auto grow = [&](const kit::point& lower_left, const kit::point& upper_right) {
    xmin = std::min(xmin, lower_left.x);
    xmax = std::max(xmax, upper_right.x);
    ymin = std::min(ymin, lower_left.y);
  };
  if (!users.empty()) grow(users_lower_left, users_upper_right);
  if (!stations.empty()) grow(stations_lower_left, stations_upper_right);
  if (terrain != nullptr && terrain->loaded()) {
    grow(terrain->grid().lower_left(), terrain->grid().upper_right());
    grow(terrain->clutter_grid().lower_left(), terrain->clutter_grid().upper_right());
  }
  if (distribution != nullptr) grow(distribution->lower_left(), distribution->upper_right());
  if (!(xmin <= xmax)) {  // nothing loaded (or nothing with an extent)
    window->init(0.0, 100.0, 0.0, 0, true);
    return;
  }
  double w = xmax - xmin;
  if (!(w > 0.0)) {
    const double centre = xmin + 0.5 * w;
    xmin = centre - 0.5 * min_view_width;
    xmax = centre + 0.5 * min_view_width;
    w = min_view_width;
  }
  xmin -= 0.1 * w;
  xmax += 0.1 * w;
  ymin -= 0.1 * w;
  if (!(std::isfinite(xmin) && std::isfinite(xmax) && std::isfinite(ymin) && xmin < xmax &&
        std::isfinite(1.0 / (xmax - xmin)))) {
    // Coordinates so far apart or so large that no picture can hold them (or keep a width
    // at their magnitude), or a width too small for a finite scale: the default view rather
    // than a failing init.
    window->init(0.0, 100.0, 0.0, 0, true);
    return;
  }
  window->init(xmin, xmax, ymin, 0, true);
}
