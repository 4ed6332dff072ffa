#pragma once
// The polygon form of a mobile-user distribution: simple polygons in the plane with a number of
// users each, read from a text file of white-space separated numbers without keywords:
//
//   P                      polygon count, at least 1
//   then P times:  n       vertex count, 4 to max_polygon_vertices
//                  x y     n vertices [m]; the polygon must be simple and enclose an area
//                  c       the polygon's user count, 0 or more
//
// Polygons are stored counter-clockwise whatever the file's orientation. Nothing after the last
// user count is read.
#include <cfloat>
#include <cstdint>
#include <istream>
#include <list>

#include "kit/point.h"
#include "kit/polygon.h"
#include "maps/legend.h"
#include "network/random_points.h"
#include "traffic/distribution.h"

// Most vertices one polygon of the file may have: the simplicity test compares every pair of
// edges, so a longer vertex list would make reading a hostile file take hours.
inline constexpr int max_polygon_vertices = 4096;

class Rfn_RxPolyDistribution : public Rfn_RxDistribution {
 public:
  Rfn_Legend legend{false, 14, 0.0, 100.0};  // 14 classes over the counts' range once read
  std::list<kit::polygon> polygons;           // file order, each counter-clockwise
  std::list<int> counts;                      // user count of each polygon, never negative
  int min_count = 2147483647;
  int max_count = 0;
  bool valid = false;                         // the whole file was read
  kit::point box_lower_left{DBL_MAX, DBL_MAX};     // minimum over all vertices read
  kit::point box_upper_right{-DBL_MAX, -DBL_MAX};  // maximum over all vertices read

  // Reads a polygon distribution file from the current position of `in`; `valid` tells whether
  // the file was read. Reports nothing.
  explicit Rfn_RxPolyDistribution(std::istream& in);
  ~Rfn_RxPolyDistribution() override = default;

  void display(kit::window* w, bool full, int x0, int y0, int x1, int y1) override;
  // The distribution window's show operation: world coordinates are the distribution's own
  // (set again whenever another distribution is shown); the whole window is always redrawn.
  void show(kit::window* w, bool full, std::uint32_t px0, std::uint32_t py0, std::uint32_t px1,
            std::uint32_t py1);
  // The outlines of all polygons in colour c.
  void draw(kit::window* w, const kit::color& c) override;
  kit::point lower_left() const override { return box_lower_left; }
  kit::point upper_right() const override { return box_upper_right; }

  // Every polygon filled in its count's legend colour and outlined in yellow, in list order.
  void draw_filled(kit::window& w) const;

 protected:
  std::unique_ptr<Rfn_GenerationUnits> generation_units() const override;
  kit::random_source& chance_source() const override;
};

// A polygon's area against the box of its vertices below which it is refused as having no
// usable interior (collinear or repeated vertices, or a sliver): users are drawn in the box until
// one falls inside, and the sampler gives up after random_points_max_draws draws. At this bound
// a draw lands inside with a chance of at least 64 / random_points_max_draws, so running out of
// draws has a chance below e^-64.
inline constexpr double min_relative_polygon_area = 64.0 / static_cast<double>(random_points_max_draws);
