/*
 * Draws uniform points in a rectangle, optionally keeping only those strictly inside a polygon,
 * and fills station and user lists from them. draw makes one attempt; next repeats attempts up to
 * random_points_max_draws. The generators either call next for each point or, on a terrain, run
 * place_on_terrain, which also refuses points off the terrain or rejected by a placing callback. A
 * generator that runs out of draws tells the user how many points were placed and returns why it
 * stopped.
 */
#include "network/random_points.h"

#include "kit/format.h"
#include "kit/memory.h"
#include "kit/services.h"
#include "maps/terrain.h"

Rfn_RandomPoints::Rfn_RandomPoints(double x_min, double x_max, double y_min, double y_max, int n)
    : xmin(x_min), ymin(y_min), xmax(x_max), ymax(y_max), count(n) {}

Rfn_RandomPoints::Rfn_RandomPoints(const kit::point& lower_left, const kit::point& upper_right, int n)
    : xmin(lower_left.x), ymin(lower_left.y), xmax(upper_right.x), ymax(upper_right.y), count(n) {}

// The rectangle is the polygon's bounding box; draw then keeps only the points inside the polygon.
Rfn_RandomPoints::Rfn_RandomPoints(const kit::polygon& region, int n)
    : polygon(region),
      has_polygon(true),
      xmin(region.xmin()),
      ymin(region.ymin()),
      xmax(region.xmax()),
      ymax(region.ymax()),
      count(n) {}

// A copy draws from sources of its own: copied engines would repeat the original's points.
Rfn_RandomPoints::Rfn_RandomPoints(const Rfn_RandomPoints& other)
    : polygon(other.polygon),
      has_polygon(other.has_polygon),
      xmin(other.xmin),
      ymin(other.ymin),
      xmax(other.xmax),
      ymax(other.ymax),
      count(other.count) {}

Rfn_RandomPoints& Rfn_RandomPoints::operator=(const Rfn_RandomPoints& other) {
  if (this == &other) return *this;
  polygon = other.polygon;
  has_polygon = other.has_polygon;
  xmin = other.xmin;
  ymin = other.ymin;
  xmax = other.xmax;
  ymax = other.ymax;
  count = other.count;
  return *this;
}

bool Rfn_RandomPoints::draw(kit::point& p) {
  double u1 = 0.0;
  double u2 = 0.0;
  x_source >> u1;
  y_source >> u2;
  // Each coordinate maps its source value linearly onto its bounds: with xmin = 100, xmax = 500
  // and u1 = 0.25, x = 200.
  p = kit::point((xmax - xmin) * u1 + xmin, (ymax - ymin) * u2 + ymin);
  return !has_polygon || polygon.side_of(p) == 1;
}

bool Rfn_RandomPoints::next(kit::point& p) {
  // When every draw fails, p keeps the last point drawn.
  for (long draws = 0; draws < random_points_max_draws; ++draws)
    if (draw(p)) return true;
  return false;
}

kit::point Rfn_RandomPoints::next() {
  kit::point p;
  // The found flag is dropped, so after exhausted draws the point may lie outside the polygon.
  next(p);
  return p;
}

namespace {

void report_short(const char* what, int placed, int wanted) {
  kit::user_services().message(kit::format(
      "Only %d of %d %s could be placed: no suitable point found in the region.", placed, wanted, what));
}

// The sampler's rectangle meets the outer box of the terrain's overlap, the box that
// Rfn_Terrain::contains accepts points in.
bool region_meets_terrain(const Rfn_RandomPoints& sampler, const Rfn_Terrain& terrain) {
  const kit::point lo = terrain.overlap.lower_left(), hi = terrain.overlap.upper_right();
  // Closed interval overlap on both axes, so a rectangle that only touches the box's edge still
  // counts as meeting it.
  return lo.x <= sampler.xmax && hi.x >= sampler.xmin && lo.y <= sampler.ymax && hi.y >= sampler.ymin;
}

// Draws points until sampler.count of them are placed: a draw outside the sampler's polygon or
// off the terrain is refused, and place(p, k) tells whether p became the k-th point. After
// random_points_max_draws draws in a row without a placed point it reports how many of `what`
// were placed and gives up.
template <class Place>
Rfn_GenerateResult place_on_terrain(Rfn_RandomPoints& sampler, const Rfn_Terrain& terrain, const char* what,
                                    Place place) {
  int k = 0;
  long failed_draws = 0;  // draws since the last placed point
  while (k < sampler.count) {
    // The limit is counted per placed point, not over the whole run, because failed_draws is reset
    // after each success.
    if (failed_draws >= random_points_max_draws) {
      report_short(what, k, sampler.count);
      return Rfn_GenerateResult::draws_exhausted;
    }
    ++failed_draws;
    kit::point p;
    // Draws refused by the polygon, the terrain or place all count against the limit.
    if (!sampler.draw(p) || !terrain.contains(p)) continue;
    // k is the number of points placed so far, so labels and numbers run 0, 1, ... without gaps
    // left by refused points.
    if (!place(p, k)) continue;
    ++k;
    failed_draws = 0;
  }
  return Rfn_GenerateResult::complete;
}

}  // namespace

Rfn_GenerateResult generate_random_tx(const Rfn_Tx& templ, Rfn_RandomPoints& sampler,
                                      std::list<Rfn_Tx>& out) {
  out.clear();
  const kit::cleared_on_failure whole_or_none(out);
  // Each station may use up to random_points_max_draws draws before the run gives up.
  for (int k = 0; k < sampler.count; ++k) {
    kit::point p;
    if (!sampler.next(p)) {
      report_short("base stations", k, sampler.count);
      return Rfn_GenerateResult::draws_exhausted;
    }
    Rfn_Tx tx = templ;
    tx.move_to(p);
    tx.label = station_label(k);
    tx.number = k;
    out.push_back(tx);
  }
  return Rfn_GenerateResult::complete;
}

Rfn_GenerateResult generate_random_tx_on_terrain(const Rfn_Tx& templ, Rfn_RandomPoints& sampler,
                                                 const Rfn_Terrain& terrain, bool only_on_building,
                                                 double height_over_building, std::list<Rfn_Tx>& out) {
  out.clear();
  const kit::cleared_on_failure whole_or_none(out);
  return place_on_terrain(sampler, terrain, "base stations", [&](const kit::point& p, int k) {
    Rfn_Tx tx = templ;
    tx.move_to(p);
    tx.label = station_label(k);
    tx.number = k;
    tx.locate(terrain.grid());
    const bool on_building = !terrain.is_outdoor(tx.cell_x, tx.cell_y);
    // The antenna height counts from the cell's surface: over a building, from its roof.
    if (on_building) tx.position.z = height_over_building;
    if (only_on_building && !on_building) return false;
    out.push_back(tx);
    return true;
  });
}

Rfn_GenerateResult generate_uniform_rx(std::list<Rfn_Rx>& out, Rfn_RandomPoints& sampler,
                                       const Rfn_Terrain* terrain, bool street_only,
                                       double user_height, double ebn0_dl, double ebn0_ul,
                                       double noise_figure, double max_power, double min_power,
                                       double gain, double activity, double dl_bitrate,
                                       double ul_bitrate) {
  out.clear();
  const kit::cleared_on_failure whole_or_none(out);
  auto make_user = [&](const kit::point& p, int k) {
    return Rfn_Rx(kit::d3_point(p.x, p.y, user_height), k, ebn0_dl, ebn0_ul, noise_figure, max_power,
                  min_power, gain, activity, dl_bitrate, ul_bitrate, 0);
  };
  if (terrain == nullptr) {
    for (int k = 0; k < sampler.count; ++k) {
      kit::point p;
      if (!sampler.next(p)) {
        report_short("mobile users", k, sampler.count);
        return Rfn_GenerateResult::draws_exhausted;
      }
      out.push_back(make_user(p, k));
    }
    return Rfn_GenerateResult::complete;
  }
  // An empty request succeeds before the region test, so it never reports off_terrain.
  if (sampler.count <= 0) return Rfn_GenerateResult::complete;
  // A region that misses the terrain returns without drawing and without a message.
  if (!region_meets_terrain(sampler, *terrain)) return Rfn_GenerateResult::off_terrain;
  return place_on_terrain(sampler, *terrain, "mobile users", [&](const kit::point& p, int k) {
    Rfn_Rx rx = make_user(p, k);
    rx.locate(terrain->grid());
    if (street_only && !terrain->is_outdoor(rx.cell_x, rx.cell_y)) return false;
    out.push_back(rx);
    return true;
  });
}
