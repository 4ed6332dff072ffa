// The generation rule shared by the distribution forms: counts, scale, the extra user, the order
// of the chance draws, numbering, and the terrain rules (guard, tries, street-only).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <list>
#include <vector>

#include "maps/terrain.h"
#include "support/terrain_files.h"
#include "network/random_points.h"
#include "network/station.h"
#include "traffic/distribution.h"

namespace {

const Rfn_UserParameters params{10.0, 3.5, 7.9, 0.125, 1e-8, 0.5, 0.66, 12.2, 64.0};

// Units of 100 m squares side by side along x: unit k covers [100k, 100k + 100] x [0, 100].
class SquareUnits : public Rfn_GenerationUnits {
 public:
  explicit SquareUnits(std::vector<int> counts, double x0 = 0.0) : counts_(std::move(counts)), x0_(x0) {}
  std::size_t unit_count() const override { return counts_.size(); }
  int users_of(std::size_t k) const override { return counts_[k]; }
  void set_region(std::size_t k, int count, Rfn_RandomPoints& sampler) const override {
    sampler = Rfn_RandomPoints(kit::point(x0_ + 100.0 * k, 0.0), kit::point(x0_ + 100.0 * k + 100.0, 100.0), count);
  }
  mutable std::vector<double> expected;
  void note_expected(double e) const override { expected.push_back(e); }

 private:
  std::vector<int> counts_;
  double x0_;
};

// A scripted chance source: hands out the given draws in order and counts them.
struct ScriptedChance {
  std::vector<double> draws;
  std::size_t used = 0;
  std::function<double()> fn() {
    return [this] { return used < draws.size() ? draws[used++] : 0.999; };
  }
};

std::vector<int> users_per_unit(const std::list<Rfn_Rx>& users, std::size_t units) {
  std::vector<int> n(units, 0);
  for (const Rfn_Rx& rx : users) {
    const auto k = static_cast<std::size_t>(rx.position.x / 100.0);
    if (k < units) ++n[k];
  }
  return n;
}

TEST(Generation, CountsScaleAndOrderOfChanceDraws) {
  struct Case {
    const char* what;
    std::vector<int> counts;
    double scale;
    std::vector<double> draws;
    std::vector<int> expected_users;
    std::size_t expected_draws;
  };
  const Case cases[] = {
      {"whole e: exactly e users, one draw after them", {3}, 1.0, {0.0}, {3}, 1},
      {"e = 2.5, draw below the fraction: extra user", {25}, 0.1, {0.49}, {3}, 1},
      {"e = 2.5, draw at the fraction: no extra user", {25}, 0.1, {0.5}, {2}, 1},
      {"e < 1, draw below e: one user", {5}, 0.1, {0.4}, {1}, 1},
      {"e < 1, draw above e: none", {5}, 0.1, {0.6}, {0}, 1},
      {"empty units draw nothing", {0, 5, 0, 0, 25}, 0.1, {0.9, 0.1}, {0, 0, 0, 0, 3}, 2},
      {"scale 0 yields nobody", {7, 9}, 0.0, {0.0, 0.0}, {0, 0}, 2},
      {"negative scale yields nobody", {7}, -1.0, {0.0}, {0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SquareUnits units(c.counts);
    ScriptedChance chance{c.draws};
    Rfn_RandomPoints sampler;
    std::list<Rfn_Rx> out(2);  // cleared by the rule
    generate_users(units, out, nullptr, c.scale, false, 1.5, params, chance.fn(), sampler);
    EXPECT_EQ(users_per_unit(out, c.counts.size()), c.expected_users);
    EXPECT_EQ(chance.used, c.expected_draws);
    std::size_t nonzero = 0;
    for (int n : c.counts) nonzero += n != 0;
    EXPECT_EQ(units.expected.size(), nonzero);
  }
}

TEST(Generation, CountsBeyondTheLimitAreCutOffWithoutFurtherDraws) {
  // A hostile count: the rule stops at max_generated_users users, numbered densely, and the
  // units after the cut draw nothing.
  SquareUnits units({std::numeric_limits<int>::max(), 5, 7});
  ScriptedChance chance{{0.0, 0.0, 0.0}};
  Rfn_RandomPoints sampler;
  std::list<Rfn_Rx> out;
  generate_users(units, out, nullptr, 1.0, false, 1.5, params, chance.fn(), sampler);
  ASSERT_EQ(out.size(), max_generated_users);
  EXPECT_EQ(out.back().number, static_cast<int>(max_generated_users) - 1);
  EXPECT_EQ(chance.used, 1u);  // the first unit's extra draw only
  EXPECT_EQ(units.expected.size(), 1u);
}

// A hostile polygon: a star of many vertices with a huge count, then two small squares. Every
// draw in it tests all its edges, so the user limit alone would leave hours of sampling.
class StarUnits : public Rfn_GenerationUnits {
 public:
  static constexpr int vertices = 4000;
  StarUnits() {
    std::vector<kit::point> v;
    for (int k = 0; k < vertices; ++k) {
      const double a = 6.283185307179586 * k / vertices, r = k % 2 == 0 ? 100.0 : 90.0;
      v.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    star_ = kit::polygon(v, kit::polygon::NO_CHECK);
  }
  std::size_t unit_count() const override { return 3; }
  int users_of(std::size_t k) const override { return k == 0 ? std::numeric_limits<int>::max() : 5; }
  void set_region(std::size_t k, int count, Rfn_RandomPoints& sampler) const override {
    if (k == 0)
      sampler = Rfn_RandomPoints(star_, count);
    else
      sampler = Rfn_RandomPoints(kit::point(1000.0 * k, 0.0), kit::point(1000.0 * k + 10.0, 10.0), count);
  }
  mutable std::size_t noted = 0;
  void note_expected(double) const override { ++noted; }
  kit::polygon star_;
};

TEST(Generation, SamplingWorkBeyondTheLimitIsCutOffWithoutFurtherDraws) {
  StarUnits units;
  ScriptedChance chance{{0.0, 0.0, 0.0}};
  Rfn_RandomPoints sampler;
  std::list<Rfn_Rx> out;
  generate_users(units, out, nullptr, 1.0, false, 1.5, params, chance.fn(), sampler);
  // Each user placed cost at least one draw of `vertices` edge tests.
  EXPECT_GT(out.size(), 0u);
  EXPECT_LE(out.size(), max_generation_sampling_work / StarUnits::vertices);
  for (const Rfn_Rx& rx : out) ASSERT_EQ(units.star_.side_of(rx.planar_position()), 1);
  EXPECT_EQ(chance.used, 1u);  // the star's extra draw only
  EXPECT_EQ(units.noted, 1u);
}

TEST(Generation, UsersAreNumberedInListOrderAndCarryTheParameters) {
  SquareUnits units({2, 0, 3, 1});
  ScriptedChance chance{{0.9, 0.9, 0.9}};
  Rfn_RandomPoints sampler;
  std::list<Rfn_Rx> out;
  generate_users(units, out, nullptr, 1.0, false, 2.25, params, chance.fn(), sampler);
  ASSERT_EQ(out.size(), 6u);
  int k = 0;
  for (const Rfn_Rx& rx : out) {
    EXPECT_EQ(rx.number, k++);
    EXPECT_EQ(rx.position.z, 2.25);
    EXPECT_EQ(rx.ebn0_downlink, params.ebn0_downlink);
    EXPECT_EQ(rx.ebn0_uplink, params.ebn0_uplink);
    EXPECT_EQ(rx.noise_figure, params.noise_figure);
    EXPECT_EQ(rx.max_power, params.max_power);
    EXPECT_EQ(rx.min_power, params.min_power);
    EXPECT_EQ(rx.gain, params.gain);
    EXPECT_EQ(rx.activity, params.activity);
    EXPECT_EQ(rx.dl_bitrate, params.dl_bitrate);
    EXPECT_EQ(rx.ul_bitrate, params.ul_bitrate);
    EXPECT_EQ(rx.service_class, 0);
    EXPECT_EQ(rx.serving_tx, -1);
  }
  EXPECT_EQ(users_per_unit(out, 4), (std::vector<int>{2, 0, 3, 1}));
}

// A 50 x 50 terrain of 4 m cells centred from (2, 2): covers [0, 200] x [0, 200]; buildings on
// every cell with x >= 100 m.
class GenerationOnTerrain : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("cellvane-generation-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
    const std::string map = (dir_ / "t.map").string();
    ASSERT_TRUE(write_terrain_files(map, raster(50, 50, 2.0, 2.0, 4.0),
                                    [](std::uint32_t, std::uint32_t) { return std::int16_t(10); },
                                    [](std::uint32_t col, std::uint32_t) { return col >= 25; }));
    terrain_ = load_terrain(map);
    ASSERT_TRUE(terrain_->loaded());
  }
  void TearDown() override {
    if (terrain_ != nullptr) terrain_->unref();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  Rfn_Terrain* terrain_ = nullptr;
};

TEST_F(GenerationOnTerrain, StreetOnlyDropsUsersOnBuildingsAndKeepsNumbersDense) {
  // Unit 0 is open ground, unit 1 all buildings: with street_only unit 1's users cost 100
  // samples each and are dropped.
  SquareUnits units({4, 3});
  ScriptedChance chance{{0.9, 0.9}};
  Rfn_RandomPoints sampler;
  std::list<Rfn_Rx> out;
  generate_users(units, out, terrain_, 1.0, true, 1.5, params, chance.fn(), sampler);
  EXPECT_EQ(users_per_unit(out, 2), (std::vector<int>{4, 0}));
  int k = 0;
  for (const Rfn_Rx& rx : out) {
    EXPECT_EQ(rx.number, k++);
    EXPECT_TRUE(terrain_->is_outdoor(rx.planar_position()));
    // Located on the terrain's grid.
    EXPECT_EQ(rx.cell_x, terrain_->grid().index_of_x(rx.planar_position()));
    EXPECT_EQ(rx.cell_y, terrain_->grid().index_of_y(rx.planar_position()));
  }
  // Without street_only the buildings take users too.
  generate_users(units, out, terrain_, 1.0, false, 1.5, params, ScriptedChance{{0.9, 0.9}}.fn(), sampler);
  EXPECT_EQ(users_per_unit(out, 2), (std::vector<int>{4, 3}));
}

TEST_F(GenerationOnTerrain, StreetOnlyDrawsAgainAfterASampleOnABuilding) {
  // The unit [50, 150] x [0, 100] is open ground west of x = 100 and buildings east of it. The
  // sampler's sources are seeded so that its first point lies on a building and its second in
  // the street; a twin sampler with the same seeds tells both points in advance. (The sampler
  // keeps its sources when the unit's region is assigned to it.)
  SquareUnits units({1}, 50.0);
  const auto seed_sources = [](Rfn_RandomPoints& s, std::uint64_t seed) {
    s.x_source.set_seed(seed);
    s.y_source.set_seed(seed + 1);
  };
  std::uint64_t seed = 1;
  kit::point building, street;
  for (;; ++seed) {
    Rfn_RandomPoints twin(kit::point(50.0, 0.0), kit::point(150.0, 100.0), 1);
    seed_sources(twin, seed);
    twin.draw(building);
    twin.draw(street);
    if (!terrain_->is_outdoor(building) && terrain_->is_outdoor(street)) break;
  }
  Rfn_RandomPoints sampler;
  std::list<Rfn_Rx> out;
  seed_sources(sampler, seed);
  generate_users(units, out, terrain_, 1.0, true, 1.5, params, ScriptedChance{}.fn(), sampler);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.front().planar_position(), street);
  // Without street_only the first point is taken.
  seed_sources(sampler, seed);
  generate_users(units, out, terrain_, 1.0, false, 1.5, params, ScriptedChance{}.fn(), sampler);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.front().planar_position(), building);
}

TEST_F(GenerationOnTerrain, SampleOffTheTerrainDropsItsUserAtOnce) {
  // The unit [150, 250] x [0, 100] lies half beside the terrain: its box passes the guard, and a
  // user whose sample falls beyond x = 200 is dropped rather than drawn again. Open ground only
  // (street_only off), so nothing else refuses a sample.
  SquareUnits units({200}, 150.0);
  ScriptedChance chance{{0.9}};
  Rfn_RandomPoints sampler;
  std::list<Rfn_Rx> out;
  generate_users(units, out, terrain_, 1.0, false, 1.5, params, chance.fn(), sampler);
  EXPECT_GT(out.size(), 0u);
  EXPECT_LT(out.size(), 200u);
  int k = 0;
  for (const Rfn_Rx& rx : out) {
    EXPECT_EQ(rx.number, k++);
    EXPECT_TRUE(terrain_->contains(rx.planar_position()));
  }
}

TEST_F(GenerationOnTerrain, ExtraUserIsTriedWithoutTheGuard) {
  // The unit [198.5, 199.5] x [10, 20] lies beyond the last cell centre (198 m), so its box
  // misses the overlap grid and its two whole users are skipped; but it lies inside the
  // terrain's outer edge (200 m), so the unguarded extra user (e = 2.5, draw 0.1) is placed.
  class EdgeUnit : public Rfn_GenerationUnits {
   public:
    std::size_t unit_count() const override { return 1; }
    int users_of(std::size_t) const override { return 25; }
    void set_region(std::size_t, int count, Rfn_RandomPoints& sampler) const override {
      sampler = Rfn_RandomPoints(kit::point(198.5, 10.0), kit::point(199.5, 20.0), count);
    }
  } unit;
  ScriptedChance chance{{0.1}};
  Rfn_RandomPoints sampler;
  std::list<Rfn_Rx> out;
  generate_users(unit, out, terrain_, 0.1, false, 1.5, params, chance.fn(), sampler);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.front().number, 0);
  EXPECT_GE(out.front().position.x, 198.5);
}

TEST_F(GenerationOnTerrain, UnitBesideTheTerrainGetsNoneOfItsWholeUsers) {
  // Units start at x = 1000: far beside the terrain. The whole users are skipped by the guard;
  // the extra user (e = 2.5, draw 0.1) is tried without the guard and dropped at its first
  // sample, off the terrain.
  SquareUnits units({25}, 1000.0);
  ScriptedChance chance{{0.1}};
  Rfn_RandomPoints sampler;
  std::list<Rfn_Rx> out;
  generate_users(units, out, terrain_, 0.1, false, 1.5, params, chance.fn(), sampler);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(chance.used, 1u);
}

}  // namespace

// Units whose region is a polygon that no drawn point can fall strictly inside (a sliver of zero
// area): the sampler gives up after its draw limit and the user must not be placed.
class SliverUnits : public Rfn_GenerationUnits {
 public:
  std::size_t unit_count() const override { return 1; }
  int users_of(std::size_t) const override { return 1; }
  void set_region(std::size_t, int count, Rfn_RandomPoints& sampler) const override {
    const std::vector<kit::point> collinear{{0, 0}, {50, 50}, {100, 100}, {25, 25}};
    sampler = Rfn_RandomPoints(kit::polygon(collinear, kit::polygon::NO_CHECK), count);
  }
  void note_expected(double) const override {}
};

TEST(Generation, SamplerThatFindsNoPointInsideItsPolygonPlacesNobody) {
  SliverUnits units;
  ScriptedChance chance{{0.0}};
  Rfn_RandomPoints sampler;
  std::list<Rfn_Rx> out;
  generate_users(units, out, nullptr, 1.0, false, 1.5, params, chance.fn(), sampler);
  EXPECT_TRUE(out.empty());
}
