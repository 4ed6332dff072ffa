// The site map: placement by rank, merges of neighbouring rows and columns, pruning of the
// candidates that would put two stations into one cell, and the cell index.
#include <gtest/gtest.h>

#include <ga/garandom.h>

#include <algorithm>
#include <random>

#include "kit/backend.h"
#include "kit/format.h"
#include "kit/scripted_backend.h"
#include "kit/window.h"
#include "search/site_map.h"
#include "support/scripted_test.h"

namespace {

std::list<Rfn_Tx> stations_at(const std::vector<std::pair<double, double>>& xy,
                              const std::vector<int>& fixed = {}) {
  std::list<Rfn_Tx> out;
  int i = 0;
  for (auto [x, y] : xy) {
    Rfn_Tx t;
    t.number = i;
    t.position = kit::d3_point(x, y, 30.0);
    if (std::find(fixed.begin(), fixed.end(), i) != fixed.end()) t.status = tx_fixed;
    out.push_back(t);
    ++i;
  }
  return out;
}

// Places the stations without merging.
void place(Rfn_SiteMap& m) {
  m.sort_by_coordinates();
  m.init_boundaries(m.min_x() - 3.0, m.max_x() + 3.0, m.min_y() - 3.0, m.max_y() + 3.0);
  m.place_stations();
  m.init_candidates();
}

}  // namespace

TEST(SiteMap, OneStationIsOneCellWithoutCandidates) {
  Rfn_SiteMap m(stations_at({{4.0, 7.0}}), nullptr);
  m.build(false);
  EXPECT_EQ(m.grid().rows, 1);
  EXPECT_EQ(m.grid().columns, 1);
  EXPECT_EQ(m.grid().at(0, 0), 1);
  EXPECT_EQ(m.cell_index(), std::vector<int>{0});
}

TEST(SiteMap, NoStationsLeaveAnEmptyMap) {
  Rfn_SiteMap m({}, nullptr);
  m.build(false);
  EXPECT_FALSE(m.has_stations());
  EXPECT_EQ(m.grid().rows, 0);
  EXPECT_TRUE(m.cell_index().empty());
}

TEST(SiteMap, TwoDiagonalStationsMergeIntoOneColumnOrRow) {
  Rfn_SiteMap m(stations_at({{0.0, 0.0}, {10.0, 10.0}}), nullptr);
  place(m);
  EXPECT_EQ(m.grid().at(0, 0), 1);
  EXPECT_EQ(m.grid().at(1, 1), 2);
  EXPECT_EQ(m.grid().at(0, 1), 0);
  EXPECT_EQ(m.x_boundaries(), (std::vector<double>{-3.0, 5.0, 13.0}));
  m.merge_columns(0);
  EXPECT_EQ(m.grid().rows, 2);
  EXPECT_EQ(m.grid().columns, 1);
  EXPECT_EQ(m.grid().at(0, 0), 1);
  EXPECT_EQ(m.grid().at(1, 0), 2);
  EXPECT_TRUE(m.column_candidates().empty());
  EXPECT_TRUE(m.row_candidates().empty());  // both rows of the one column are occupied
  EXPECT_EQ(m.x_boundaries(), (std::vector<double>{-3.0, 13.0}));

  // The whole build ends in 2 x 1 or 1 x 2, by the coin.
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    GAResetRNG(seed);
    Rfn_SiteMap built(stations_at({{0.0, 0.0}, {10.0, 10.0}}), nullptr);
    built.build(false);
    EXPECT_EQ(built.grid().rows * built.grid().columns, 2);
  }
}

TEST(SiteMap, EqualCoordinatesPutTheLaterStationFirst) {
  Rfn_SiteMap m(stations_at({{5.0, 1.0}, {5.0, 9.0}, {2.0, 9.0}}), nullptr);
  place(m);
  EXPECT_EQ(m.order_by_x(), (std::list<int>{2, 1, 0}));
  EXPECT_EQ(m.order_by_y(), (std::list<int>{0, 2, 1}));
  EXPECT_EQ(m.grid().at(0, 2), 1);  // station 0: row 0, column 2
  EXPECT_EQ(m.grid().at(2, 1), 2);  // station 1: the later of equal x comes first
  EXPECT_EQ(m.grid().at(1, 0), 3);
}

TEST(SiteMap, FixedStationIsNegativeAndIndexedLikeAnyOther) {
  Rfn_SiteMap m(stations_at({{0.0, 0.0}, {10.0, 10.0}, {20.0, 20.0}}, {1}), nullptr);
  place(m);
  EXPECT_EQ(m.grid().at(1, 1), -2);
  EXPECT_EQ(m.cell_index(), (std::vector<int>{0, 4, 8}));
}

// Over random station sets (ties and fixed stations included): every station in a cell of its
// own, no row or column left that could merge with its neighbour, the cell index matching the
// grid, and the building lists emptied.
TEST(SiteMap, BuildInvariantsOverRandomStationSets) {
  std::mt19937 random(2024);
  for (int n = 1; n <= 60; ++n) {
    std::uniform_int_distribution<int> coordinate(0, n < 10 ? 5 : 40);  // small ranges: ties
    std::vector<std::pair<double, double>> xy;
    std::vector<int> fixed;
    for (int i = 0; i < n; ++i) {
      xy.emplace_back(coordinate(random) * 25.0, coordinate(random) * 25.0);
      if (random() % 5 == 0) fixed.push_back(i);
    }
    GAResetRNG(static_cast<unsigned>(n));
    Rfn_SiteMap m(stations_at(xy, fixed), nullptr);
    m.build(false);
    const Rfn_SiteGrid& g = m.grid();
    std::vector<int> seen(n, 0);
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.columns; ++c) {
        const int v = g.at(r, c);
        if (v == 0) continue;
        const int s = v > 0 ? v - 1 : -v - 1;
        ASSERT_GE(s, 0);
        ASSERT_LT(s, n);
        ++seen[s];
        EXPECT_EQ(v < 0, std::find(fixed.begin(), fixed.end(), s) != fixed.end());
      }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n) << n << " stations";
    auto conflict_columns = [&](int c) {
      for (int r = 0; r < g.rows; ++r)
        if (g.at(r, c - 1) != 0 && g.at(r, c) != 0) return true;
      return false;
    };
    auto conflict_rows = [&](int r) {
      for (int c = 0; c < g.columns; ++c)
        if (g.at(r - 1, c) != 0 && g.at(r, c) != 0) return true;
      return false;
    };
    for (int c = 1; c < g.columns; ++c) EXPECT_TRUE(conflict_columns(c)) << n << " column " << c;
    for (int r = 1; r < g.rows; ++r) EXPECT_TRUE(conflict_rows(r)) << n << " row " << r;
    const std::vector<int> index = m.cell_index();
    ASSERT_EQ(static_cast<int>(index.size()), n);
    for (int s = 0; s < n; ++s) EXPECT_EQ(std::abs(g.cells[index[s]]), s + 1);
    EXPECT_TRUE(m.order_by_x().empty());
    EXPECT_TRUE(m.order_by_y().empty());
    EXPECT_TRUE(m.x_boundaries().empty());
    EXPECT_TRUE(m.column_candidates().empty());
    EXPECT_TRUE(m.row_candidates().empty());
  }
}

// Built with show in a window: every merge redraws the stations and the cell boundaries, and
// the final size is acknowledged.
using SiteMapWindow = ScriptedTest;

TEST_F(SiteMapWindow, ShownBuildDrawsTheMapAndAcknowledgesItsSize) {
  kit::window w(300, 300, "Site map");
  w.init(-50.0, 250.0, -50.0);
  ASSERT_TRUE(backend_.queue_line("ack"));
  GAResetRNG(12);
  Rfn_SiteMap m(stations_at({{0.0, 0.0}, {100.0, 50.0}, {50.0, 100.0}, {150.0, 150.0}}), &w);
  m.build(true);
  const Rfn_SiteGrid& g = m.grid();
  EXPECT_EQ(backend_.last_message(), kit::format("Final map dimensions: %dx%d", g.rows, g.columns));
  const std::vector<kit::draw_op>& ops = kit::scripted_backend::display_list(w);
  auto count = [&](kit::draw_op::kind k) {
    return std::count_if(ops.begin(), ops.end(), [k](const kit::draw_op& op) { return op.what == k; });
  };
  EXPECT_EQ(count(kit::draw_op::kind::filled_rectangle), 1);
  EXPECT_EQ(count(kit::draw_op::kind::node), 4);
  EXPECT_EQ(count(kit::draw_op::kind::segment), g.rows + 1 + g.columns + 1);
  EXPECT_EQ(backend_.pending(), 0u);
}
