/*
 * Tests Rfn_RandomPoints, which draws points in a rectangle or inside a polygon, and the
 * generators that turn those draws into lists of base stations and mobile users. A generator
 * clears and refills its output list, numbers and labels entries in drawing order and fills each
 * from a template or from given values. On terrain it keeps only points that meet the street or
 * building rule. When draws run out it stops, reports through the installed services and returns a
 * result code, which the tests check along with the list and the message text.
 */
#include "network/random_points.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/format.h"
#include "kit/services.h"
#include "support/recording_services.h"
#include "maps/terrain.h"
#include "support/terrain_files.h"

namespace {

// Strictly inside the counter-clockwise triangle a, b, c (computed without the polygon code).
bool strictly_inside(const kit::point& p, const kit::point& a, const kit::point& b, const kit::point& c) {
  // Cross product of o->u and o->v: positive when v lies to the left of the line from o through u.
  auto cross = [](const kit::point& o, const kit::point& u, const kit::point& v) {
    return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x);
  };
  // A point on an edge gives 0 and fails, so points on the border do not count as inside.
  return cross(a, b, p) > 0 && cross(b, c, p) > 0 && cross(c, a, p) > 0;
}

TEST(RandomPoints, RectangleBoundsAndIndependentCoordinates) {
  // A zero-size rectangle leaves nothing to vary, so every draw is the origin.
  Rfn_RandomPoints empty(0.0, 0.0, 0.0, 0.0, 5);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(empty.next(), kit::point(0, 0));

  Rfn_RandomPoints r(kit::point(-10, 100), kit::point(30, 120), 7);
  EXPECT_EQ(r.xmin, -10);
  EXPECT_EQ(r.xmax, 30);
  EXPECT_EQ(r.ymin, 100);
  EXPECT_EQ(r.ymax, 120);
  EXPECT_EQ(r.count, 7);
  // Counts draws whose x and y sit at the same fraction of their ranges: x maps -10..30 onto 0..1
  // as (x + 10) / 40 and y maps 100..120 as (y - 100) / 20. If x and y came from one value, every
  // draw would match and the count would reach 200.
  int same_fraction = 0;
  for (int k = 0; k < 200; ++k) {
    const kit::point p = r.next();
    EXPECT_TRUE(p.x >= -10 && p.x <= 30 && p.y >= 100 && p.y <= 120) << p.x << " " << p.y;
    if ((p.x + 10) / 40 == (p.y - 100) / 20) ++same_fraction;
  }
  EXPECT_LT(same_fraction, 200);  // x and y come from sources with distinct seeds

  // Argument order: x bounds first.
  const Rfn_RandomPoints xy(1, 2, 3, 4, 0);
  EXPECT_EQ(xy.xmax, 2);
  EXPECT_EQ(xy.ymin, 3);
}

TEST(RandomPoints, CopiesDrawTheirOwnPoints) {
  Rfn_RandomPoints a(0, 1, 0, 1, 10);
  // Copies made by construction and by assignment must not replay a's sequence: their first draws
  // differ from a's first draw.
  Rfn_RandomPoints b(a);
  Rfn_RandomPoints c;
  c = a;
  EXPECT_EQ(c.count, 10);
  EXPECT_EQ(c.xmax, 1);
  const kit::point pa = a.next();
  EXPECT_FALSE(pa == b.next());
  EXPECT_FALSE(pa == c.next());
}

TEST(RandomPoints, TrianglePointsStrictlyInside) {
  const kit::point a(0, 0), b(100, 0), c(0, 50);
  // Given clockwise: the polygon turns it counter-clockwise.
  const kit::polygon triangle({a, c, b});
  // A polygon sets has_polygon and the bounds of the polygon's box; next(p) then tells through its
  // result whether it found a point.
  Rfn_RandomPoints r(triangle, 3);
  EXPECT_TRUE(r.has_polygon);
  EXPECT_EQ(r.xmin, 0);
  EXPECT_EQ(r.xmax, 100);
  EXPECT_EQ(r.ymax, 50);
  for (int k = 0; k < 2000; ++k) {
    kit::point p;
    ASSERT_TRUE(r.next(p));
    ASSERT_TRUE(strictly_inside(p, a, b, c)) << p.x << " " << p.y;
  }
}

TEST(RandomPoints, DegeneratePolygonGivesUp) {
  const kit::polygon flat({{0, 0}, {10, 10}, {20, 20}});  // no inside
  Rfn_RandomPoints r(flat, 2);
  kit::point p;
  // Three collinear points enclose nothing, so next(p) gives up and returns false instead of
  // looping.
  EXPECT_FALSE(r.next(p));

  recording_services services;
  Rfn_Tx templ;
  // The list starts with four entries so the test can see that the generator clears it even when
  // it places nothing.
  std::list<Rfn_Tx> out(4);
  EXPECT_EQ(generate_random_tx(templ, r, out), Rfn_GenerateResult::draws_exhausted);
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_NE(services.messages[0].find("0 of 2"), std::string::npos);
}

TEST(Generators, RandomStationsCopyTheTemplate) {
  Rfn_Tx templ;
  templ.position.z = 42;
  templ.max_power = 11;
  templ.status = tx_fixed;
  Rfn_RandomPoints r(100, 200, 300, 400, 3);
  // The two stale entries are replaced, not appended to: the result holds exactly the three
  // requested stations.
  std::list<Rfn_Tx> out(2);
  EXPECT_EQ(generate_random_tx(templ, r, out), Rfn_GenerateResult::complete);
  ASSERT_EQ(out.size(), 3u);
  int k = 0;
  for (const Rfn_Tx& tx : out) {
    EXPECT_EQ(tx.label, kit::format("BS%04d", k));
    EXPECT_EQ(tx.number, k);
    EXPECT_EQ(tx.position.z, 42);
    EXPECT_EQ(tx.max_power, 11);
    EXPECT_EQ(tx.status, tx_fixed);
    EXPECT_TRUE(tx.position.x >= 100 && tx.position.x <= 200 && tx.position.y >= 300 && tx.position.y <= 400);
    ++k;
  }
  EXPECT_EQ(out.front().label, "BS0000");
  EXPECT_EQ(out.back().label, "BS0002");
  // A negative count places nothing and leaves the list empty.
  r.count = -1;
  generate_random_tx(templ, r, out);
  EXPECT_TRUE(out.empty());
}

TEST(Generators, UniformUsersWithoutTerrain) {
  Rfn_RandomPoints r(0, 1000, 0, 500, 4);
  std::list<Rfn_Rx> out(9);
  // With no terrain all four draws become users even though the street flag is true. The nine
  // reals after the height 1.75 go into the user in the order of the full Rfn_Rx constructor, so
  // ebn0_downlink gets 1.1, ebn0_uplink 1.2 and ul_bitrate 1.9.
  EXPECT_EQ(generate_uniform_rx(out, r, nullptr, true, 1.75, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9),
            Rfn_GenerateResult::complete);
  ASSERT_EQ(out.size(), 4u);
  int k = 0;
  for (const Rfn_Rx& rx : out) {
    EXPECT_EQ(rx.number, k++);
    EXPECT_EQ(rx.position.z, 1.75);
    EXPECT_EQ(rx.ebn0_downlink, 1.1);
    EXPECT_EQ(rx.ebn0_uplink, 1.2);
    EXPECT_EQ(rx.ul_bitrate, 1.9);
    EXPECT_EQ(rx.service_class, 0);
    EXPECT_EQ(rx.serving_tx, -1);
    EXPECT_EQ(rx.cell_x, 0);
  }
}

// A 20 by 20 terrain of 10 m cells, centres 5..195 (outer box 0..200). Buildings fill the
// columns from `building_from` on; building cells are 25 m high, open cells 2 m.
class GeneratorTerrain : public ::testing::Test {
 protected:
  // Writes a terrain map named after building_from and loads it; the returned pointer releases the
  // terrain with unref, not delete, when it goes out of scope.
  std::unique_ptr<Rfn_Terrain, void (*)(Rfn_Terrain*)> load(std::uint32_t building_from) {
    // A folder per test process: the tests of this fixture run side by side under ctest -j and
    // would otherwise rewrite each other's mapped terrain files.
    const std::string dir = ::testing::TempDir() + "/net_generators-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string map = dir + "/t" + std::to_string(building_from) + ".map";
    EXPECT_TRUE(write_terrain_files(
        map, raster(20, 20, 5.0, 5.0, 10.0),
        [building_from](std::uint32_t c, std::uint32_t) { return static_cast<std::int16_t>(c >= building_from ? 25 : 2); },
        [building_from](std::uint32_t c, std::uint32_t) { return c >= building_from; }));
    return {load_terrain(map), [](Rfn_Terrain* p) { p->unref(); }};
  }
};

TEST_F(GeneratorTerrain, StationsOnBuildingsGetTheHeightOverBuilding) {
  auto terrain = load(10);
  ASSERT_TRUE(terrain->loaded());
  Rfn_Tx templ;
  templ.position.z = 35;
  Rfn_RandomPoints r(0, 200, 0, 200, 60);
  std::list<Rfn_Tx> out;
  // false lets stations fall on any cell, and 5.0 is the height over building. A station on a
  // building cell gets z = 5.0 in place of the template's 35, not 35 + 5.
  EXPECT_EQ(generate_random_tx_on_terrain(templ, r, *terrain, false, 5.0, out), Rfn_GenerateResult::complete);
  ASSERT_EQ(out.size(), 60u);
  int k = 0, on_building = 0;
  for (const Rfn_Tx& tx : out) {
    EXPECT_EQ(tx.number, k);
    EXPECT_EQ(tx.label, station_label(k));
    ++k;
    EXPECT_EQ(tx.cell_x, terrain->grid().index_of_x(tx.planar_position()));
    const bool building = tx.cell_x >= 10;
    on_building += building;
    EXPECT_EQ(tx.position.z, building ? 5.0 : 35.0) << tx.cell_x;
  }
  // With 60 draws over a half-built area both kinds of cell must occur, so the height check above
  // covers both branches.
  EXPECT_GT(on_building, 0);
  EXPECT_LT(on_building, 60);

  // With only-on-building set, every station lands in columns 10 to 19; the same list is refilled
  // and numbering starts again at 0.
  generate_random_tx_on_terrain(templ, r, *terrain, true, 5.0, out);
  ASSERT_EQ(out.size(), 60u);
  k = 0;
  for (const Rfn_Tx& tx : out) {
    EXPECT_EQ(tx.number, k++);
    EXPECT_GE(tx.cell_x, 10);
    EXPECT_EQ(tx.position.z, 5.0);
  }
}

TEST_F(GeneratorTerrain, UsersOnlyInTheStreetAndOnlyOnTheTerrain) {
  auto terrain = load(10);
  ASSERT_TRUE(terrain->loaded());
  // The region reaches well beyond the terrain: only points on it are taken.
  Rfn_RandomPoints r(-200, 400, -100, 300, 80);
  std::list<Rfn_Rx> out;
  // true keeps users in the street, so all of them fall in the open columns 0 to 9, and all 80 are
  // still placed although many draws land off the terrain.
  EXPECT_EQ(generate_uniform_rx(out, r, terrain.get(), true, 1.5, 1, 1, 1, 1, 1, 1, 1, 1, 1),
            Rfn_GenerateResult::complete);
  ASSERT_EQ(out.size(), 80u);
  int k = 0;
  for (const Rfn_Rx& rx : out) {
    EXPECT_EQ(rx.number, k++);
    EXPECT_TRUE(terrain->contains(rx.planar_position()));
    EXPECT_LT(rx.cell_x, 10);
    EXPECT_EQ(rx.cell_y, terrain->grid().index_of_y(rx.planar_position()));
  }

  // A region wholly off the terrain gives an empty list at once.
  Rfn_RandomPoints off(500, 900, 0, 200, 10);
  EXPECT_EQ(generate_uniform_rx(out, off, terrain.get(), false, 1.5, 1, 1, 1, 1, 1, 1, 1, 1, 1),
            Rfn_GenerateResult::off_terrain);
  EXPECT_TRUE(out.empty());
  // A region in the half-cell rim outside the cell centres still lies on the terrain.
  Rfn_RandomPoints rim(0.5, 4.5, 50, 60, 5);
  EXPECT_EQ(generate_uniform_rx(out, rim, terrain.get(), false, 1.5, 1, 1, 1, 1, 1, 1, 1, 1, 1),
            Rfn_GenerateResult::complete);
  EXPECT_EQ(out.size(), 5u);
}

TEST_F(GeneratorTerrain, ImpossibleRequestsStopAndReport) {
  recording_services services;
  // load(0) makes every column a building, so users have no street point; load(20) makes none, so
  // stations have no building point.
  auto all_buildings = load(0);
  ASSERT_TRUE(all_buildings->loaded());
  Rfn_RandomPoints r(0, 200, 0, 200, 3);
  std::list<Rfn_Rx> users;
  EXPECT_EQ(generate_uniform_rx(users, r, all_buildings.get(), true, 1.5, 1, 1, 1, 1, 1, 1, 1, 1, 1),
            Rfn_GenerateResult::draws_exhausted);
  EXPECT_TRUE(users.empty());

  auto no_buildings = load(20);
  ASSERT_TRUE(no_buildings->loaded());
  std::list<Rfn_Tx> stations;
  EXPECT_EQ(generate_random_tx_on_terrain(Rfn_Tx(), r, *no_buildings, true, 5.0, stations),
            Rfn_GenerateResult::draws_exhausted);
  EXPECT_TRUE(stations.empty());
  ASSERT_EQ(services.messages.size(), 2u);
  EXPECT_EQ(services.messages[0],
            "Only 0 of 3 mobile users could be placed: no suitable point found in the region.");
  EXPECT_EQ(services.messages[1],
            "Only 0 of 3 base stations could be placed: no suitable point found in the region.");

  // A thin triangle whose box reaches onto the terrain but which lies wholly off it: every draw
  // counts towards the limit, those outside the triangle too, so the search ends after the limit.
  const kit::polygon off_terrain({{190, 1000}, {1000, 190}, {1000, 191}});
  Rfn_RandomPoints thin(off_terrain, 2);
  EXPECT_EQ(generate_random_tx_on_terrain(Rfn_Tx(), thin, *no_buildings, false, 5.0, stations),
            Rfn_GenerateResult::draws_exhausted);
  EXPECT_EQ(generate_uniform_rx(users, thin, no_buildings.get(), false, 1.5, 1, 1, 1, 1, 1, 1, 1, 1, 1),
            Rfn_GenerateResult::draws_exhausted);
  EXPECT_EQ(services.messages.size(), 4u);
}

}  // namespace
