/*
 * Tests kit::polygon. side_of returns +1 inside, 0 on the boundary and -1 outside, and stays exact
 * even where coordinates are large or their products overflow. Each vertex or horizontal edge that
 * a rightward ray passes must be counted consistently. Vertices given clockwise are stored
 * counter-clockwise. The file also checks is_simple and is_weakly_simple, the construction modes
 * that refuse and empty a shape failing them, and the orientation test on nearly collinear points.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kit/polygon.h"

using kit::point;
using kit::polygon;

namespace {

const std::vector<point> square_ccw = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
const std::vector<point> square_cw = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
// A slanted quadrilateral with large coordinates: boundary points are decided exactly.
const std::vector<point> slanted = {{0, 0}, {3e6, 1e6}, {2e6, 4e6}, {-1e6, 2e6}};
// Coordinates whose products lie beyond the largest double.
const std::vector<point> huge_square = {{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}};

// A point and its expected side of the polygon through the vertices.
struct side_case {
  const char* what;
  const std::vector<point>* vertices;
  point p;
  int side;
};

}  // namespace

TEST(Polygon, SideOfIsExactOnTheBoundaryForEitherInputOrientation) {
  // (6, 0) lies on the line through the bottom edge but beyond its end: it is collinear yet
  // outside, so it must give -1, not 0.
  const side_case cases[] = {
      {"centre", &square_ccw, {2, 2}, +1},
      {"on an edge", &square_ccw, {4, 1.5}, 0},
      {"on a vertex", &square_ccw, {0, 0}, 0},
      {"outside beside an edge", &square_ccw, {4.000000001, 2}, -1},
      {"outside on the line of an edge", &square_ccw, {6, 0}, -1},
      {"clockwise input, centre", &square_cw, {2, 2}, +1},
      {"clockwise input, on an edge", &square_cw, {2, 4}, 0},
      {"clockwise input, outside", &square_cw, {-1, 2}, -1},
      {"slanted, on the edge (0,0)-(3e6,1e6)", &slanted, {1.5e6, 0.5e6}, 0},
      {"slanted, just below that edge", &slanted, {1.5e6, 0.5e6 - 1e-9}, -1},
      {"slanted, just above that edge", &slanted, {1.5e6, 0.5e6 + 1e-9}, +1},
      {"square at +-1e300, centre", &huge_square, {0, 0}, +1},
      {"square at +-1e300, on an edge", &huge_square, {1e300, 5e299}, 0},
      {"square at +-1e300, outside", &huge_square, {-1e300, 1.5e300}, -1},
  };
  for (const side_case& c : cases) {
    const polygon poly(*c.vertices);
    EXPECT_EQ(poly.side_of(c.p), c.side) << c.what;
  }
  // A default polygon has no vertices, and every point lies outside it.
  EXPECT_EQ(polygon().side_of(point(0, 0)), -1) << "empty polygon";
}

TEST(Polygon, PointsLevelWithAVertexOrAHorizontalEdge) {
  // A ray to the right from these points passes through a vertex or runs along an edge: each
  // such vertex and edge must count once (or not at all), never twice.
  const std::vector<point> diamond = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};
  // Concave vertex (5, 5): a notch from above, and one from below.
  const std::vector<point> notch_above = {{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}};
  // Here the edges at (5, 5) lie below it; in notch_above they lie above it.
  const std::vector<point> notch_below = {{0, 0}, {5, 5}, {10, 0}, {10, 10}, {0, 10}};
  // An L shape with the horizontal edge (10, 5)-(5, 5).
  const std::vector<point> ell = {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}};
  // From the diamond's centre the ray passes the vertex (10, 5) once, an odd count, so the point
  // is inside. From (-1, 5) it passes (0, 5) and (10, 5), an even count, so the point is outside.
  const side_case cases[] = {
      {"diamond, centre level with two vertices", &diamond, {5, 5}, +1},
      {"diamond, left of it, level with both", &diamond, {-1, 5}, -1},
      {"diamond, right of it, level with both", &diamond, {11, 5}, -1},
      {"diamond, level with the top vertex", &diamond, {3, 10}, -1},
      {"notch from above, left of the concave vertex", &notch_above, {2, 5}, +1},
      {"notch from above, right of it", &notch_above, {8, 5}, +1},
      {"notch from above, on it", &notch_above, {5, 5}, 0},
      {"notch from above, outside on its level", &notch_above, {-1, 5}, -1},
      {"notch from below, left of the concave vertex", &notch_below, {2, 5}, +1},
      {"notch from below, outside on its level", &notch_below, {11, 5}, -1},
      {"L, level with the horizontal edge, inside", &ell, {2, 5}, +1},
      {"L, level with the horizontal edge, outside to the right", &ell, {12, 5}, -1},
      {"L, level with the horizontal edge, outside to the left", &ell, {-2, 5}, -1},
      {"L, level with the bottom edge, outside", &ell, {11, 0}, -1},
  };
  // Every list here runs counter-clockwise, so reversing it checks that clockwise input gives the
  // same answer.
  for (const side_case& c : cases)
    for (const bool reversed : {false, true}) {
      std::vector<point> v = *c.vertices;
      if (reversed) std::reverse(v.begin(), v.end());
      EXPECT_EQ(polygon(v).side_of(c.p), c.side) << c.what << (reversed ? ", given clockwise" : "");
    }
}

TEST(Polygon, ClockwiseVerticesAreStoredCounterClockwise) {
  const polygon cw(square_cw);
  ASSERT_EQ(cw.size(), 4);
  // The first three stored vertices of the clockwise square turn left, and the area comes out
  // positive, 4 x 4 = 16.
  EXPECT_GT(kit::orientation(cw.vertices()[0], cw.vertices()[1], cw.vertices()[2]), 0);
  EXPECT_DOUBLE_EQ(cw.area(), 16.0);
  const polygon ccw(square_ccw);
  EXPECT_EQ(ccw.vertices(), square_ccw) << "a counter-clockwise list is kept as given";
  // The bounding box spans the vertices: 0 to 4 on both axes.
  EXPECT_EQ(cw.xmin(), 0.0);
  EXPECT_EQ(cw.xmax(), 4.0);
  EXPECT_EQ(cw.ymin(), 0.0);
  EXPECT_EQ(cw.ymax(), 4.0);
}

TEST(Polygon, SimpleAndWeaklySimpleChecks) {
  struct shape_case {
    const char* what;
    std::vector<point> vertices;
    bool simple;
    bool weakly_simple;
  };
  // Simple lets edges meet only at the vertex two neighbours share. Weakly simple also allows
  // touching vertices, a vertex on an edge, repeats, spikes and collinear runs, but not crossing
  // edges or fewer than three vertices.
  const shape_case cases[] = {
      {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true, true},
      {"square", square_ccw, true, true},
      {"bow tie: two edges cross", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, false, false},
      {"two squares touching at a vertex", {{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}}, false, true},
      {"vertex touching an edge", {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, false, true},
      {"repeated vertex", {{0, 0}, {4, 0}, {4, 0}, {4, 4}}, false, true},
      {"spike folding back along an edge", {{0, 0}, {4, 0}, {2, 0}, {2, 3}}, false, true},
      {"all collinear", {{0, 0}, {1, 0}, {2, 0}}, false, true},
      {"two vertices", {{0, 0}, {1, 1}}, false, false},
  };
  for (const shape_case& c : cases) {
    const polygon poly(c.vertices);
    EXPECT_EQ(poly.is_simple(), c.simple) << c.what;
    EXPECT_EQ(poly.is_weakly_simple(), c.weakly_simple) << c.what;
    // In WEAKLY_SIMPLE mode a shape that fails the check is refused and left empty; SIMPLE mode
    // refuses what is not simple.
    const polygon weak(c.vertices, polygon::WEAKLY_SIMPLE);
    EXPECT_EQ(weak.refused(), !c.weakly_simple) << c.what;
    EXPECT_EQ(weak.empty(), !c.weakly_simple) << c.what;
    EXPECT_EQ(polygon(c.vertices, polygon::SIMPLE).refused(), !c.simple) << c.what;
  }
}

TEST(Polygon, OrientationOfNearlyCollinearPointsIsExact) {
  // Points on the line y = x/3 that doubles hold exactly, and neighbours one ulp away.
  const point a(3.0, 1.0), b(3e8, 1e8);
  // a, b and (6e8, 2e8) lie on y = x/3. nextafter moves the third point's y one representable
  // step, about 3e-8, above or below the line. The sign must follow that step even though the
  // cross product's terms are near 6e16.
  EXPECT_EQ(kit::orientation(a, b, point(6e8, 2e8)), 0);
  EXPECT_EQ(kit::orientation(a, b, point(6e8, std::nextafter(2e8, 3e8))), +1);
  EXPECT_EQ(kit::orientation(a, b, point(6e8, std::nextafter(2e8, 0.0))), -1);
}
