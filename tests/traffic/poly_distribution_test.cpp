// Polygon distribution files: grammar, refusals, orientation, corners, legend, generation.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "network/random_points.h"
#include "network/station.h"
#include "traffic/poly_distribution.h"

namespace {

TEST(PolyDistributionFile, AcceptsSimplePolygonsWithAnArea) {
  struct Case {
    const char* what;
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"one square", "1  4  0 0  0 1000  1000 1000  1000 0  50", true},
      {"two polygons, count 0 allowed", "2 4 0 0 10 0 10 10 0 10 0\n5 0 0 4 0 8 0 8 8 0 8 7", true},
      {"polygon count 0", "0", false},
      {"negative polygon count", "-1 4 0 0 10 0 10 10 0 10 1", false},
      {"a triangle", "1 3 0 0 10 0 0 10 5", false},
      {"a figure of eight", "1 4 0 0 10 10 10 0 0 10 5", false},
      {"all vertices on one line", "1 4 0 0 1 1 2 2 3 3 5", false},
      {"one point repeated", "1 4 5 5 5 5 5 5 5 5 5", false},
      // A ring written closed, its first vertex repeated at the end, or a vertex given twice.
      {"a square written closed", "1 5 0 0 10 0 10 10 0 10 0 0 5", true},
      {"a triangle written closed", "1 4 0 0 10 0 0 10 0 0 5", true},
      {"a vertex given twice", "1 5 0 0 10 0 10 0 10 10 0 10 5", true},
      // Simple, but a millionth of its box: users drawn in the box would almost never land in it.
      {"a sliver", "1 4 0 0 1000 1000 1000 1000.001 0 0.001 5", false},
      {"a thin diagonal strip", "1 4 0 0 1000 1000 1000 1010 0 10 5", true},
      // Large but finite coordinates: areas and box areas beyond the largest double.
      {"a square with corners at +-1e300", "1 4 -1e300 -1e300 1e300 -1e300 1e300 1e300 -1e300 1e300 5", true},
      {"a diamond reaching +-1.5e308", "1 4 0 -1.5e308 1.5e308 0 0 1.5e308 -1.5e308 0 5", true},
      {"a line from -1e300 to 1e300", "1 4 -1e300 -1e300 0 0 5e299 5e299 1e300 1e300 5", false},
      {"a sliver at 1e300", "1 4 0 0 1e300 1e300 1e300 1.000001e300 0 1e294 5", false},
      {"negative user count", "1 4 0 0 10 0 10 10 0 10 -1", false},
      {"vertex cut short", "1 4 0 0 10 0 10 10 0", false},
      {"letter in a vertex", "1 4 0 0 10 0 10 x 0 10 1", false},
      {"second polygon missing", "2 4 0 0 10 0 10 10 0 10 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.text);
    Rfn_RxPolyDistribution d(in);
    EXPECT_EQ(d.valid, c.valid);
    EXPECT_EQ(d.refCount, 1);
  }
}

TEST(PolyDistributionFile, VertexCountsAboveTheLimitAreRefused) {
  // A simple star of n vertices: its simplicity test compares all pairs of edges, so the vertex
  // count of a file's polygon is bounded.
  const auto star = [](int n) {
    std::ostringstream text;
    text << "1 " << n;
    for (int k = 0; k < n; ++k) {
      const double a = 6.283185307179586 * k / n, r = k % 2 == 0 ? 100.0 : 90.0;
      text << ' ' << r * std::cos(a) << ' ' << r * std::sin(a);
    }
    text << " 7";
    return text.str();
  };
  for (const int n : {max_polygon_vertices, max_polygon_vertices + 1}) {
    SCOPED_TRACE(n);
    std::istringstream in(star(n));
    Rfn_RxPolyDistribution d(in);
    EXPECT_EQ(d.valid, n <= max_polygon_vertices);
  }
}

TEST(PolyDistributionFile, CornersLegendAndOrientation) {
  std::istringstream in("2  4 0 0 0 1000 1000 1000 1000 0  10\n  4 -20 5 -10 5 -10 30 -20 30  150\n");
  Rfn_RxPolyDistribution d(in);
  ASSERT_TRUE(d.valid);
  EXPECT_EQ(d.lower_left(), kit::point(-20.0, 0.0));
  EXPECT_EQ(d.upper_right(), kit::point(1000.0, 1000.0));
  EXPECT_EQ(d.min_count, 10);
  EXPECT_EQ(d.max_count, 150);
  EXPECT_EQ(d.legend.min, 10.0);
  EXPECT_EQ(d.legend.items[1].value, 20.0);  // step (150 - 10) / 14
  // Both polygons are stored counter-clockwise (positive area), the first one given clockwise.
  for (const kit::polygon& p : d.polygons) EXPECT_GT(p.area(), 0.0);
  EXPECT_EQ(d.counts, (std::list<int>{10, 150}));
}

TEST(PolyDistributionFile, EqualCountsGiveALegendOfStepZeroInTheTopClass) {
  std::istringstream in("1 4 0 0 10 0 10 10 0 10 7");
  Rfn_RxPolyDistribution d(in);
  ASSERT_TRUE(d.valid);
  EXPECT_EQ(d.legend.color_of(7.0), d.legend.items[d.legend.last].colour);
}

TEST(PolyDistributionGeneration, ClockwiseAndCounterClockwiseGiveUsersInsideThePolygon) {
  // An L shape: its box holds a corner square [50, 100] x [50, 100] that lies outside it.
  const char* files[] = {"1 6  0 0  100 0  100 50  50 50  50 100  0 100  300",
                         "1 6  0 100  50 100  50 50  100 50  100 0  0 0  300",
                         "1 7  0 0  100 0  100 50  50 50  50 100  0 100  0 0  300"};
  for (const char* text : files) {
    SCOPED_TRACE(text);
    std::istringstream in(text);
    Rfn_RxPolyDistribution d(in);
    ASSERT_TRUE(d.valid);
    const Rfn_UserParameters params{10.0, 3.5, 7.9, 0.125, 1e-8, 0.5, 0.66, 12.2, 12.2};
    Rfn_RandomPoints sampler;
    std::list<Rfn_Rx> out;
    d.generate_with(out, nullptr, 1.0, false, 1.5, params, [] { return 0.5; }, sampler);
    ASSERT_EQ(out.size(), 300u);
    const kit::polygon& shape = d.polygons.front();
    for (const Rfn_Rx& rx : out) {
      EXPECT_EQ(shape.side_of(rx.planar_position()), 1);
      EXPECT_FALSE(rx.position.x > 50 && rx.position.y > 50);
    }
  }
}

TEST(PolyDistributionGeneration, ASquareWithCornersAtPlusMinus1e300TakesUsersInside) {
  // Given clockwise: its area and its box area lie beyond the largest double.
  std::istringstream in("1 4 -1e300 -1e300 -1e300 1e300 1e300 1e300 1e300 -1e300 200");
  Rfn_RxPolyDistribution d(in);
  ASSERT_TRUE(d.valid);
  const kit::polygon& shape = d.polygons.front();
  const std::vector<kit::point>& v = shape.vertices();
  EXPECT_EQ(kit::orientation(v[0], v[1], v[2]), 1);  // stored counter-clockwise
  EXPECT_EQ(shape.side_of(kit::point(0.0, 0.0)), 1);
  EXPECT_EQ(shape.side_of(kit::point(2e300, 0.0)), -1);
  const Rfn_UserParameters params{10.0, 3.5, 7.9, 0.125, 1e-8, 0.5, 0.66, 12.2, 12.2};
  Rfn_RandomPoints sampler;
  std::list<Rfn_Rx> out;
  d.generate_with(out, nullptr, 1.0, false, 1.5, params, [] { return 0.5; }, sampler);
  ASSERT_EQ(out.size(), 200u);
  for (const Rfn_Rx& rx : out) EXPECT_EQ(shape.side_of(rx.planar_position()), 1);
}

}  // namespace
