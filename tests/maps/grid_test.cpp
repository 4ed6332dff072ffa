/*
 * Tests Rfn_Grid's two constructors and its lookup of the nearest cell, overlap, offset and
 * intersection. The constructors take either count and extent or origin and spacing. The file also
 * tests three walks: the row-major iterator, the Bresenham line walk iterator_line and the rim
 * walk iterator_border. Rfn_LineSteps and Rfn_IndexSteps must reproduce the line walk's row-major
 * indexes both forwards and backwards. walk_cells drains any of these walks and checks each index
 * against y * nx + x.
 */
#include "maps/grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

using Cells = std::vector<std::pair<uint32_t, uint32_t>>;

// The walk is taken by value, so the caller's walk is left where it was.
template <class Walk>
Cells walk_cells(Walk w, uint32_t nx) {
  Cells cells;
  while (!w.done()) {
    EXPECT_EQ(w.index(), w.y * nx + w.x);
    cells.emplace_back(w.x, w.y);
    ++w;
    // A cap turns a walk that never reaches done() into a failure instead of a hang.
    if (cells.size() > 10000) break;  // a walk that never ends
  }
  return cells;
}

TEST(GridTest, ConstructorsSetCentresSpacingAndCount) {
  const Rfn_Grid def;
  EXPECT_EQ(def.nx, 2u);
  EXPECT_EQ(def.ny, 2u);
  EXPECT_EQ(def.n, 4u);
  EXPECT_EQ(def.xmax, 1.0);
  EXPECT_EQ(def.dx, 1.0);

  const Rfn_Grid ext(5, 3, 100.0, 200.0, 200.0, 300.0, 1.0);
  // By extent, 5 centres over 100..200 are 100 / (5 - 1) = 25 apart, and 3 over 200..300 are 50
  // apart.
  EXPECT_EQ(ext.dx, 25.0);
  EXPECT_EQ(ext.dy, 50.0);
  EXPECT_EQ(ext.n, 15u);

  // One column: the spacing is the extent itself (0 for a single position), never a division by 0.
  const Rfn_Grid one(1, 4, 10.0, 0.0, 30.0, 3.0, 1.0);
  // With one column, dx is xmax - xmin = 30 - 10 = 20.
  EXPECT_EQ(one.dx, 20.0);
  const Rfn_Grid point_grid(1, 1, 7.0, 7.0, 7.0, 7.0, 1.0);
  EXPECT_EQ(point_grid.dx, 0.0);
  EXPECT_EQ(point_grid.dy, 0.0);

  const Rfn_Grid org(1000.0, 2000.0, 25.0, 50.0, 4, 3, 1.0);
  // By origin and spacing, xmax = 1000 + 25 * 3 = 1075 and ymax = 2000 + 50 * 2 = 2100.
  EXPECT_EQ(org.xmax, 1075.0);
  EXPECT_EQ(org.ymax, 2100.0);
  EXPECT_EQ(org.n, 12u);
  // The corners lie half a spacing outside the outer centres: 1000 - 12.5 and 2000 - 25.
  EXPECT_EQ(org.lower_left(), kit::point(987.5, 1975.0));
  EXPECT_EQ(org.upper_right(), kit::point(1087.5, 2125.0));
}

TEST(GridTest, NearestCellIsClampedToTheGrid) {
  const Rfn_Grid g(0.0, 0.0, 10.0, 10.0, 5, 5, 1.0);  // centres 0, 10, ..., 40
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double x;
    int32_t i;
  } cases[] = {{25.0, 3}, {24.999, 2}, {14.9, 1}, {0.0, 0}, {-1e9, 0}, {40.0, 4}, {1e9, 4}, {39.0, 4}, {nan, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(g.index_of_x(kit::point(c.x, 0.0)), c.i) << c.x;
    EXPECT_EQ(g.index_of_y(kit::point(0.0, c.x)), c.i) << c.x;
  }
  // One column made by extent: positions between the two given centres stay in the only cell.
  const Rfn_Grid one(1, 1, 0.0, 0.0, 10.0, 10.0, 1.0);
  for (double x : {-5.0, 0.0, 4.0, 6.0, 9.99, 10.0, 20.0}) {
    EXPECT_EQ(one.index_of_x(kit::point(x, x)), 0) << x;
    EXPECT_EQ(one.index_of_y(kit::point(x, x)), 0) << x;
  }
}

TEST(GridTest, OverlapIsClosedOnTheBoxOfCentres) {
  const Rfn_Grid g(0.0, 0.0, 10.0, 10.0, 5, 5, 1.0);
  // The box of centres runs from 0 to 40 and is closed, so touching it at a corner counts.
  EXPECT_TRUE(g.overlaps(40.0, 40.0, 50.0, 50.0));
  EXPECT_TRUE(g.overlaps(-10.0, -10.0, 0.0, 0.0));
  EXPECT_FALSE(g.overlaps(40.5, 0.0, 50.0, 10.0));  // inside the outer box, beyond the last centre
  EXPECT_FALSE(g.overlaps(0.0, -10.0, 10.0, -0.1));
}

TEST(GridTest, OffsetInTruncatesAndNeedsTheSameSpacing) {
  const Rfn_Grid other(1000.0, 2000.0, 25.0, 25.0, 10, 10, 1.0);
  const struct {
    double xmin, ymin;
    int32_t di, dj;
  } cases[] = {{1012.5, 2000.0, 0, 0}, {975.0, 2050.0, -1, 2}, {1100.0, 1987.5, 4, 0}};
  for (const auto& c : cases) {
    int32_t di = 99, dj = 99;
    EXPECT_TRUE(Rfn_Grid(c.xmin, c.ymin, 25.0, 25.0, 3, 3, 1.0).offset_in(other, di, dj));
    EXPECT_EQ(di, c.di) << c.xmin;
    EXPECT_EQ(dj, c.dj) << c.ymin;
  }
  int32_t di = 99, dj = 98;
  // A spacing differing in the ninth decimal is already unequal; the call returns false and leaves
  // di and dj as they were.
  EXPECT_FALSE(Rfn_Grid(1000.0, 2000.0, 25.000000001, 25.0, 3, 3, 1.0).offset_in(other, di, dj));
  EXPECT_FALSE(Rfn_Grid(1000.0, 2000.0, 25.0, 25.000000001, 3, 3, 1.0).offset_in(other, di, dj));
  EXPECT_EQ(di, 99);
  EXPECT_EQ(dj, 98);

  // An origin too far away for a 32-bit cell offset (a corrupt clutter file) gives the
  // farthest offset in its direction; an origin that is not a number gives 0.
  const struct {
    double xmin, ymin;
    int32_t di, dj;
  } far[] = {{1e300, -1e300, INT32_MAX, INT32_MIN},
             {std::numeric_limits<double>::quiet_NaN(), 1000.0 + 25.0 * 3e9, 0, INT32_MAX}};
  for (const auto& c : far) {
    ASSERT_TRUE(Rfn_Grid(c.xmin, c.ymin, 25.0, 25.0, 3, 3, 1.0).offset_in(other, di, dj));
    EXPECT_EQ(di, c.di) << c.xmin;
    EXPECT_EQ(dj, c.dj) << c.ymin;
  }
}

TEST(GridTest, IntersectionIsTheGridOfSharedCells) {
  const Rfn_Grid a(0.0, 0.0, 25.0, 25.0, 10, 10, 2.0);     // centres x, y in 0..225
  const Rfn_Grid b(100.0, 50.0, 25.0, 25.0, 20, 4, 1.0);   // x 100..575, y 50..125
  Rfn_Grid out;
  ASSERT_TRUE(a.intersection(b, out));
  // Shared centres are x 100..225, which is 6 columns, and y 50..125, which is 4 rows. factor
  // comes from a, the grid the call is made on.
  EXPECT_EQ(out.xmin, 100.0);
  EXPECT_EQ(out.xmax, 225.0);
  EXPECT_EQ(out.ymin, 50.0);
  EXPECT_EQ(out.ymax, 125.0);
  EXPECT_EQ(out.nx, 6u);
  EXPECT_EQ(out.ny, 4u);
  EXPECT_EQ(out.factor, 2.0);

  // Touching in one row of centres still shares that row.
  const Rfn_Grid c(225.0, 225.0, 25.0, 25.0, 3, 3, 1.0);
  ASSERT_TRUE(a.intersection(c, out));
  EXPECT_EQ(out.nx, 1u);
  EXPECT_EQ(out.ny, 1u);

  // Two one-cell grids at the same place (spacing 0) share their one cell.
  const Rfn_Grid spot(1, 1, 40.0, 60.0, 40.0, 60.0, 1.0);
  ASSERT_TRUE(spot.intersection(spot, out));
  EXPECT_EQ(out.nx, 1u);
  EXPECT_EQ(out.ny, 1u);
  EXPECT_EQ(out.xmin, 40.0);

  const Rfn_Grid untouched(5.0, 6.0, 7.0, 8.0, 3, 3, 1.0);
  out = untouched;
  // On failure out keeps every field of untouched.
  EXPECT_FALSE(a.intersection(Rfn_Grid(250.0, 0.0, 25.0, 25.0, 3, 3, 1.0), out));  // apart
  EXPECT_FALSE(a.intersection(Rfn_Grid(0.0, 0.0, 25.000000001, 25.0, 10, 10, 1.0), out));  // spacing
  EXPECT_EQ(out.xmin, 5.0);
  EXPECT_EQ(out.dy, 8.0);
}

TEST(GridTest, RowWalkVisitsEveryCellInRowOrder) {
  const Rfn_Grid g(0.0, 0.0, 1.0, 1.0, 3, 2, 1.0);
  Rfn_Grid::iterator it(&g);
  Cells cells;
  while (!it.done()) {
    EXPECT_EQ(it.index(), it.y * 3 + it.x);
    cells.emplace_back(it.x, it.y);
    ++it;
  }
  // x varies fastest, as in row-major order.
  EXPECT_EQ(cells, (Cells{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
}

TEST(GridTest, LineWalkFollowsBresenhamWithXMajorTies) {
  const Rfn_Grid g(0.0, 0.0, 1.0, 1.0, 10, 10, 1.0);
  const struct {
    uint32_t x0, y0, x1, y1;
    Cells cells;
  } cases[] = {
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      {3, 3, 3, 3, {{3, 3}}},
      {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
      {4, 1, 1, 1, {{4, 1}, {3, 1}, {2, 1}, {1, 1}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(walk_cells(Rfn_Grid::iterator_line(&g, c.x0, c.y0, c.x1, c.y1), 10), c.cells)
        << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
  // Equal extents count as x-major; a y extent of 5 against 2 is not.
  EXPECT_TRUE(Rfn_Grid::iterator_line(&g, 0, 0, 2, 2).x_major);
  EXPECT_FALSE(Rfn_Grid::iterator_line(&g, 0, 0, 2, 5).x_major);
}

TEST(GridTest, LineWalkStepsToNeighboursAndEndsAtTheEndCell) {
  const uint32_t size = 60;
  const Rfn_Grid g(0.0, 0.0, 1.0, 1.0, size, size, 1.0);
  // The fixed seed makes the 2000 random lines the same on every run.
  std::mt19937 gen(12345);
  std::uniform_int_distribution<uint32_t> pick(0, size - 1);
  for (int t = 0; t < 2000; ++t) {
    const uint32_t x0 = pick(gen), y0 = pick(gen), x1 = pick(gen), y1 = pick(gen);
    const Cells cells = walk_cells(Rfn_Grid::iterator_line(&g, x0, y0, x1, y1), size);
    const uint32_t ad = x1 > x0 ? x1 - x0 : x0 - x1;
    const uint32_t ae = y1 > y0 ? y1 - y0 : y0 - y1;
    // A line has one cell per step along its longer axis plus the start cell.
    ASSERT_EQ(cells.size(), std::max(ad, ae) + 1);
    ASSERT_EQ(cells.front(), std::make_pair(x0, y0));
    ASSERT_EQ(cells.back(), std::make_pair(x1, y1));
    for (size_t k = 1; k < cells.size(); ++k) {
      const int ddx = static_cast<int>(cells[k].first) - static_cast<int>(cells[k - 1].first);
      const int ddy = static_cast<int>(cells[k].second) - static_cast<int>(cells[k - 1].second);
      // One step along the major axis towards the end, at most one along the minor axis.
      if (ad >= ae) {
        ASSERT_EQ(ddx, x1 >= x0 ? 1 : -1);
        ASSERT_LE(std::abs(ddy), 1);
      } else {
        ASSERT_EQ(ddy, y1 >= y0 ? 1 : -1);
        ASSERT_LE(std::abs(ddx), 1);
      }
    }
  }
}

TEST(GridTest, IndexWalkForwardsAndBackwardsVisitsTheLineCells) {
  // Every line between cells of a 13 x 11 grid, in all directions and slopes: the row-major
  // indexes walked from the first cell, and from the last cell backwards, are the line walk's.
  const uint32_t nx = 13, ny = 11;
  const Rfn_Grid g(0.0, 0.0, 1.0, 1.0, nx, ny, 1.0);
  // That is 143 * 143 = 20449 lines, covering every direction and slope, including zero-length
  // lines.
  for (uint32_t x0 = 0; x0 < nx; ++x0)
    for (uint32_t y0 = 0; y0 < ny; ++y0)
      for (uint32_t x1 = 0; x1 < nx; ++x1)
        for (uint32_t y1 = 0; y1 < ny; ++y1) {
          std::vector<int64_t> line;
          for (Rfn_Grid::iterator_line it(&g, x0, y0, x1, y1); !it.done(); ++it) line.push_back(it.index());
          const Rfn_LineSteps steps(x0, y0, x1, y1);
          ASSERT_EQ(line.size(), steps.steps);
          Rfn_IndexSteps forward(steps, x0, y0, nx);
          // from_last starts at the end cell and retreats, so it must meet the line's indexes in
          // reverse order.
          Rfn_IndexSteps backward = Rfn_IndexSteps::from_last(steps, x1, y1, nx);
          for (size_t k = 0; k < line.size(); ++k) {
            ASSERT_EQ(forward.at, line[k]) << x0 << "," << y0 << " -> " << x1 << "," << y1 << " cell " << k;
            ASSERT_EQ(backward.at, line[line.size() - 1 - k])
                << x0 << "," << y0 << " -> " << x1 << "," << y1 << " cell " << line.size() - 1 - k;
            // After the last comparison both are stepped once more; those positions are never
            // checked.
            forward.advance();
            backward.retreat();
          }
        }
}

TEST(GridTest, LineWalkComparisons) {
  const Rfn_Grid g(0.0, 0.0, 1.0, 1.0, 10, 10, 1.0);
  const Rfn_Grid::iterator_line a(&g, 0, 0, 5, 2);
  const Rfn_Grid::iterator_line b(&g, 0, 0, 4, 4);
  const Rfn_Grid::iterator_line c(&g, 0, 0, 5, 2);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(a == c);
  const Rfn_Grid::iterator& base_a = a;
  const Rfn_Grid::iterator& base_b = b;
  // The two line walks have different ends, yet compare equal through the base type.
  EXPECT_TRUE(base_a == base_b);  // the row walk's comparison looks at the count only
  EXPECT_FALSE(base_a != base_b);

  const Rfn_Grid::iterator_border r(&g, 0, 0, 2, 2);
  const Rfn_Grid::iterator_border s(&g, 0, 0, 3, 2);
  EXPECT_TRUE(r != s);
  // Through the base reference, border walks of different widths compare equal too.
  EXPECT_TRUE(static_cast<const Rfn_Grid::iterator&>(r) == s);
}

TEST(GridTest, BorderWalkGoesRoundTheRimOnce) {
  const Rfn_Grid g(0.0, 0.0, 1.0, 1.0, 10, 10, 1.0);
  const struct {
    uint32_t x0, y0, x1, y1;
    Cells cells;
  } cases[] = {
      {0, 0, 2, 2, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}},
      {1, 1, 4, 2, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {3, 2}, {2, 2}, {1, 2}}},
      {5, 5, 6, 6, {{5, 5}, {6, 5}, {6, 6}, {5, 6}}},
      // One cell high or wide: the single row or column, inside the rectangle, each cell once.
      {2, 3, 5, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
      {7, 1, 7, 3, {{7, 1}, {7, 2}, {7, 3}}},
      {9, 9, 9, 9, {{9, 9}}},
  };
  for (const auto& c : cases) {
    Rfn_Grid::iterator_border w(&g, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(walk_cells(w, 10), c.cells) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
  }
}

TEST(GridDeathTest, SizesWithoutCellsOrBeyondThirtyTwoBitCountsAreRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    uint32_t nx, ny;
  } cases[] = {{0, 5}, {5, 0}, {65536, 65536}};
  for (const auto& c : cases) {
    EXPECT_DEATH(Rfn_Grid(c.nx, c.ny, 0.0, 0.0, 1.0, 1.0, 1.0), "check failed") << c.nx << "x" << c.ny;
    EXPECT_DEATH(Rfn_Grid(0.0, 0.0, 1.0, 1.0, c.nx, c.ny, 1.0), "check failed") << c.nx << "x" << c.ny;
  }
}

}  // namespace
