#pragma once
// Uniform random points in a rectangle, optionally restricted to the inside of a polygon, and the
// generators that fill the station and user lists from such a sampler.
#include <list>

#include "kit/point.h"
#include "kit/polygon.h"
#include "kit/random_source.h"
#include "network/station.h"

class Rfn_Terrain;

// Most draws any sampling loop makes before it gives up: a degenerate polygon, a region that
// barely touches the terrain, or a terrain without the wanted kind of cell would never end.
inline constexpr long random_points_max_draws = 1000000;
// Most stations one request for random stations may ask for: the count sizes the station list
// and every matrix over the stations.
inline constexpr int max_random_stations = 10000;

class Rfn_RandomPoints {
 public:
  kit::polygon polygon;  // the region's polygon (empty without one)
  bool has_polygon = false;
  double xmin = 0.0;
  double ymin = 0.0;
  double xmax = 0.0;
  double ymax = 0.0;
  int count = 0;  // points the caller draws; the sampler itself does not count
  kit::random_source x_source;  // each source seeded differently
  kit::random_source y_source;

  Rfn_RandomPoints() = default;
  // Note the argument order: x bounds first, then y bounds.
  Rfn_RandomPoints(double x_min, double x_max, double y_min, double y_max, int n);
  Rfn_RandomPoints(const kit::point& lower_left, const kit::point& upper_right, int n);
  // Points strictly inside the polygon; the rectangle is the box of its vertices.
  Rfn_RandomPoints(const kit::polygon& region, int n);
  Rfn_RandomPoints(const Rfn_RandomPoints& other);
  // Takes the other's polygon, flag, bounds and count; the random sources stay.
  Rfn_RandomPoints& operator=(const Rfn_RandomPoints& other);

  // The next point. With a polygon, draws until a point falls strictly inside; after
  // random_points_max_draws draws without one, gives the last point drawn and returns false from
  // next(kit::point&).
  kit::point next();
  bool next(kit::point& p);
  // One draw of the point p; true when it may be taken: always without a polygon, strictly
  // inside it with one. Loops that test more than the polygon count these draws themselves.
  bool draw(kit::point& p);
};

// Why a generator stopped short of the sampler's count.
enum class Rfn_GenerateResult { complete, draws_exhausted, off_terrain };

// Stations anywhere in the sampler's region: count copies of the template, labelled
// "BS%04d" and numbered 0, 1, ... in order, at the template's height.
Rfn_GenerateResult generate_random_tx(const Rfn_Tx& templ, Rfn_RandomPoints& sampler,
                                      std::list<Rfn_Tx>& out);
// Stations on the terrain: a station on a building cell gets height_over_building as antenna
// height; with only_on_building, stations on open cells are drawn again.
Rfn_GenerateResult generate_random_tx_on_terrain(const Rfn_Tx& templ, Rfn_RandomPoints& sampler,
                                                 const Rfn_Terrain& terrain, bool only_on_building,
                                                 double height_over_building, std::list<Rfn_Tx>& out);
// Users in the sampler's region at user_height, numbered 0, 1, ... in order; with a terrain only
// points on it, located on its grid, and with street_only only on open cells.
Rfn_GenerateResult generate_uniform_rx(std::list<Rfn_Rx>& out, Rfn_RandomPoints& sampler,
                                       const Rfn_Terrain* terrain, bool street_only,
                                       double user_height, double ebn0_dl, double ebn0_ul,
                                       double noise_figure, double max_power, double min_power,
                                       double gain, double activity, double dl_bitrate,
                                       double ul_bitrate);
