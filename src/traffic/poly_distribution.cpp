#include "traffic/poly_distribution.h"

#include <cmath>
#include <vector>

#include "kit/random_source.h"
#include "kit/window.h"
#include "network/random_points.h"
#include "network/station.h"
#include "maps/map_window.h"

namespace {

kit::random_source poly_distribution_random;
// The window of this form and its handlers (no read-out).
void distribution_window_redraw_region(kit::window* w, double x0, double y0, double x1, double y1);
void distribution_window_close(kit::window* w);
Rfn_MapWindow<Rfn_RxPolyDistribution> poly_distribution_window(
    "Cellvane  -  Distribution parameters", 0, {distribution_window_redraw_region, distribution_window_close, {}});
void distribution_window_redraw_region(kit::window* w, double x0, double y0, double x1, double y1) {
  poly_distribution_window.redraw_region(w, x0, y0, x1, y1);
}
void distribution_window_close(kit::window* w) { poly_distribution_window.close(w); }

class PolyUnits : public Rfn_GenerationUnits {
 public:
  explicit PolyUnits(const Rfn_RxPolyDistribution& d)
      : polygons_(d.polygons.begin(), d.polygons.end()), counts_(d.counts.begin(), d.counts.end()) {}
  std::size_t unit_count() const override { return counts_.size(); }
  int users_of(std::size_t k) const override { return counts_[k]; }
  void set_region(std::size_t k, int count, Rfn_RandomPoints& sampler) const override {
    sampler = Rfn_RandomPoints(polygons_[k], count);
  }

 private:
  std::vector<kit::polygon> polygons_;
  std::vector<int> counts_;
};

// The polygon encloses an area: not all vertices on one line or in one place, and not a sliver
// of its box. Measured relative to the box, so that large coordinates cannot overflow it.
bool has_interior(const kit::polygon& p) { return p.box_fraction() > min_relative_polygon_area; }

}  // namespace

Rfn_RxPolyDistribution::Rfn_RxPolyDistribution(std::istream& in) {
  int npolygons = 0;
  if (!(in >> npolygons) || npolygons <= 0) return;
  for (int k = 0; k < npolygons; ++k) {
    int nvertices = 0;
    if (!(in >> nvertices) || nvertices < 4 || nvertices > max_polygon_vertices) return;
    std::vector<kit::point> vertices;
    for (int v = 0; v < nvertices; ++v) {
      double x = 0.0, y = 0.0;
      in >> x >> y;
      if (in.fail()) return;
      const kit::point p(x, y);
      vertices.push_back(p);
      box_lower_left = point_min(box_lower_left, p);
      box_upper_right = point_max(box_upper_right, p);
    }
    // A vertex equal to the one before it, such as the first vertex repeated to close the ring,
    // adds an edge of no length that crosses nothing: it is dropped and the shape stays the same.
    std::vector<kit::point> ring;
    for (const kit::point& p : vertices)
      if (ring.empty() || !(ring.back() == p)) ring.push_back(p);
    while (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
    kit::polygon polygon(ring, kit::polygon::NO_CHECK);  // made counter-clockwise
    if (!polygon.is_simple() || !has_interior(polygon)) return;
    polygons.push_back(polygon);
    int c = 0;
    if (!(in >> c) || c < 0) return;
    if (c > max_count) max_count = c;
    if (c < min_count) min_count = c;
    counts.push_back(c);
  }
  legend = Rfn_Legend(false, 14, min_count, (max_count - min_count) / 14.0);
  valid = true;
}

void Rfn_RxPolyDistribution::draw(kit::window* w, const kit::color& c) {
  if (w == nullptr) return;
  for (const kit::polygon& p : polygons) w->draw_polygon(p, c);
}

void Rfn_RxPolyDistribution::draw_filled(kit::window& w) const {
  auto count = counts.begin();
  for (const kit::polygon& p : polygons) {
    w.draw_filled_polygon(p, legend.color_of(static_cast<double>(*count)));
    w.draw_polygon(p, kit::yellow);
    ++count;
  }
}

std::unique_ptr<Rfn_GenerationUnits> Rfn_RxPolyDistribution::generation_units() const {
  return std::make_unique<PolyUnits>(*this);
}

kit::random_source& Rfn_RxPolyDistribution::chance_source() const { return poly_distribution_random; }

void Rfn_RxPolyDistribution::display(kit::window*, bool full, int, int, int, int) {
  show(nullptr, full, 0, 0, 0, 0);
}

void Rfn_RxPolyDistribution::show(kit::window*, bool full, std::uint32_t, std::uint32_t, std::uint32_t,
                                  std::uint32_t) {
  const bool other = poly_distribution_window.shown != this;
  full = poly_distribution_window.begin_show(this, full);
  kit::window& w = *poly_distribution_window.map_window;
  // The window's own record sets pixel coordinates on creation and resize; this form shows the
  // distribution's coordinates instead, also after another distribution was shown.
  if (full || other) w.init(box_lower_left.x, box_upper_right.x, box_lower_left.y, 0, true);
  w.start_buffering();
  w.draw_filled_rectangle(w.xmin(), w.ymin(), w.xmax(), w.ymax(), kit::white);
  draw_filled(w);
  w.flush_buffer();
  w.stop_buffering();
}
