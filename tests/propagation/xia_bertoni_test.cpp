#include "propagation/xia_bertoni.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "maps/bitvector.h"
#include "maps/terrain.h"
#include "support/terrain_files.h"

namespace {

// Expected gains from tests/propagation/xia_bertoni_reference.py (an independent evaluation of
// the formulas): 2 GHz, maximum radius 1500 m, tolerance 0.95, A 5.5225, B 1.8, far formula
// 32.2 + 35.1 log10(R), indoor attenuation 15.8493192; antenna gains 1.
Rfn_XiaBertoni make_model(bool geometric, Rfn_Terrain* terrain = nullptr) {
  return Rfn_XiaBertoni(terrain, 2.0, 1500.0, 0.95, geometric, 5.5225, 1.8, 32.2, 35.1, 15.8493192);
}

Rfn_Tx station(double z) {
  Rfn_Tx tx;
  tx.position = {0.0, 0.0, z};
  tx.gain = 1.0;
  return tx;
}

Rfn_Rx user(double r, double z) {
  Rfn_Rx rx;
  rx.position = {r, 0.0, z};
  rx.gain = 1.0;
  return rx;
}

constexpr std::uint8_t F = 0, T = 1;

Rfn_TxBitvector bits_of(const std::vector<std::uint8_t>& b) {
  Rfn_TxBitvector bits(static_cast<std::uint32_t>(b.size()), true);
  for (std::size_t i = 0; i < b.size(); ++i) bits.set_bit(static_cast<std::uint32_t>(i), b[i] != 0);
  return bits;
}

// A model over a terrain that holds no maps: it evaluates the whole profiles it is given.
struct ProfileModel {
  explicit ProfileModel(bool geometric) : model(make_model(geometric, terrain)) {}
  ~ProfileModel() { terrain->unref(); }
  double gain(const Rfn_Tx& tx, const Rfn_Rx& rx, const std::vector<double>& h,
              const std::vector<std::uint8_t>& b) {
    return model.gain_along(tx, rx, h, bits_of(b), static_cast<int>(h.size()));
  }
  Rfn_Terrain* terrain = new Rfn_Terrain();
  Rfn_XiaBertoni model;
};

struct ProfileCase {
  const char* name;
  double R;          // planar distance [m]
  double tx_z;       // station antenna height over its cell [m]
  double rx_z;       // user antenna height [m]
  std::vector<double> h;
  std::vector<std::uint8_t> b;
  bool geometric;
  double expected;
};

const std::vector<ProfileCase>& profile_cases() {
  static const std::vector<ProfileCase> cases = {
      {"no building: free space", 200, 30, 1.5, {0, 0, 0, 0, 0}, {F, F, F, F, F}, true,
       3.5571460357146564e-09},
      {"one building run: free space", 200, 30, 1.5, {0, 10, 12, 0, 0}, {F, T, T, F, F}, true,
       3.5571460357146564e-09},
      {"two runs above", 400, 30, 1.5, {0, 0, 12, 14, 0, 0, 10, 0, 0, 0},
       {F, F, T, T, F, F, T, F, F, F}, true, 2.8125497841704501e-11},
      {"three runs above, arithmetic", 400, 30, 1.5, {0, 0, 12, 14, 0, 0, 10, 0, 16, 0},
       {F, F, T, T, F, F, T, F, T, F}, false, 1.1852185683010476e-11},
      {"two runs below", 300, 5, 1.5, {0, 20, 20, 0, 25, 0, 0, 0}, {F, T, T, F, T, F, F, F}, true,
       1.8102471730476847e-15},
      {"two runs near roof", 300, 20.5, 1.5, {0, 20, 20, 0, 22, 0, 0, 0}, {F, T, T, F, T, F, F, F},
       true, 2.6905674741890236e-13},
      {"street runs 3 and 2", 450, 30, 1.5, {0, 0, 0, 15, 0, 9, 9, 0, 0},
       {F, F, F, T, F, T, T, F, F}, true, 1.9683362941420371e-11},
      {"open run at the end ignored, indoor", 400, 30, 1.5, {0, 12, 0, 10, 0, 30, 30},
       {F, T, F, T, F, T, T}, true, 1.8509706516515401e-12},
      {"run below street level is street", 400, 30, 1.5, {5, 12, 5, 3, 5, 11, 5, 5},
       {F, T, F, T, F, T, F, F}, true, 1.7751293448757258e-10},
      {"sloped street", 500, 25, 1.5, {10, 30, 12, 13, 35, 15, 16, 17, 18},
       {F, T, F, F, T, F, F, F, F}, true, 4.3823295534891777e-13},
      {"station on a roof", 350, 5, 1.5, {20, 20, 2, 18, 3, 19, 4, 5}, {T, T, F, T, F, T, F, F}, true,
       1.7252737634436674e-12},
      {"indoor at the threshold", 300, 30, 12, {0, 15, 0, 14, 0, 12}, {F, T, F, T, F, T}, true,
       3.9324807255466476e-11},
      {"just above the indoor threshold", 300, 30, 12.000001, {0, 15, 0, 14, 0, 12},
       {F, T, F, T, F, T}, true, 6.2327192819511721e-10},
      {"angle clamp at roof height", 300, 30, 12, {0, 12, 0, 12, 0, 0}, {F, T, F, T, F, F}, true,
       8.3779411055586769e-08},
      {"no open cell", 300, 30, 1.5, {10, 12, 14}, {T, T, T}, true, 1.5809537936509586e-09},
      {"at the maximum radius", 1500, 30, 1.5, {0, 12, 0, 14, 0, 0}, {F, T, F, T, F, F}, true,
       1.6379408676907347e-12},
      {"just beyond the maximum radius: far formula, no indoor", 1500.0000001, 30, 12,
       {0, 12, 0, 14, 0, 15}, {F, T, F, T, F, T}, true, 4.2846927100977171e-15},
  };
  return cases;
}

TEST(XiaBertoni, ProfileCasesMatchIndependentEvaluation) {
  for (const ProfileCase& c : profile_cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.h.size(), c.b.size());
    ProfileModel model(c.geometric);
    const double g = model.gain(station(c.tx_z), user(c.R, c.rx_z), c.h, c.b);
    EXPECT_NEAR(g, c.expected, 1e-12 * c.expected);
  }
}

TEST(XiaBertoni, WorkingValuesOfTheStreetAverages) {
  // Street runs 3 (then a building) and 2 (to the user): streets 2, product 3.
  const std::vector<double> h = {0, 0, 0, 10, 10, 0, 0};
  const std::vector<std::uint8_t> b = {F, F, F, T, T, F, F};
  ProfileModel geo(true);
  geo.gain(station(30), user(700, 1.5), h, b);
  EXPECT_DOUBLE_EQ(geo.model.w, (700.0 / 7) * std::sqrt(3.0));
  EXPECT_EQ(geo.model.hB, 10.0);
  EXPECT_EQ(geo.model.d, 700.0);  // one run: free space alone
  ProfileModel avg(false);
  avg.gain(station(30), user(700, 1.5), h, b);
  EXPECT_DOUBLE_EQ(avg.model.w, (5 * 700.0) / (7 * 2.0));

  // 700 building runs separated by street runs of 3: the product 3^700 overflows; the mean of
  // the logarithms gives the width.
  std::vector<double> many_h = {0, 0, 0};
  std::vector<std::uint8_t> many_b = {F, F, F};
  for (int k = 0; k < 700; ++k) {
    many_h.insert(many_h.end(), {10, 0, 0, 0});
    many_b.insert(many_b.end(), {T, F, F, F});
  }
  const double g = geo.gain(station(30), user(1400, 1.5), many_h, many_b);
  EXPECT_TRUE(std::isfinite(geo.model.w));
  EXPECT_NEAR(geo.model.w, 1.4960481215516312, 1e-12);
  EXPECT_NEAR(g, 5.219096141106616e-16, 1e-12 * 5.219096141106616e-16);
}

TEST(XiaBertoni, WithoutTerrainFreeSpaceAndShortDistances) {
  Rfn_XiaBertoni model = make_model(true);
  Rfn_Tx tx = station(30);
  tx.gain = 2.0;
  Rfn_Rx rx = user(200, 1.5);
  rx.gain = 0.5;
  EXPECT_NEAR(model.gain(tx, rx), 3.5571460357146564e-09, 1e-21);
  // Station height 0 (as read from a file): not above the roofs, so twice the free-space term.
  EXPECT_NEAR(model.gain(station(0), user(200, 1.5)), 7.114292071429313e-09, 1e-21);
  // Below 1 m the distance counts as 1 m: finite, and the same as at 1 m.
  const double at_one = model.gain(station(30), user(1.0, 1.5));
  EXPECT_NEAR(at_one, std::pow(299792458.0 / 2e9 / (4 * std::numbers::pi), 2), 1e-18);
  EXPECT_EQ(model.gain(station(30), user(0.0, 1.5)), at_one);
  EXPECT_EQ(model.gain(station(30), user(0.2, 1.5)), at_one);
  EXPECT_TRUE(model.text().empty());
}

TEST(XiaBertoni, FarDistanceTakesTheExponentTimesOneTenth) {
  // 1 / 10^((C0 + F0 log10 R) * 0.1); dividing the exponent by 10 instead gives 3.4161651732763564e-15.
  Rfn_XiaBertoni model = make_model(true);
  EXPECT_DOUBLE_EQ(model.gain(station(30), user(1600, 1.5)), 3.4161651732763422e-15);
}

TEST(XiaBertoni, GainAlongReadsTheFirstKEntries) {
  // A non-null terrain makes the model evaluate profiles; the one here holds no maps.
  Rfn_Terrain* terrain = new Rfn_Terrain();
  Rfn_XiaBertoni model = make_model(true, terrain);
  EXPECT_EQ(terrain->refCount, 2);
  const ProfileCase& c = profile_cases()[2];  // two runs above
  std::vector<double> h = c.h;
  Rfn_TxBitvector bits(static_cast<std::uint32_t>(c.b.size() + 3), true);
  for (std::size_t i = 0; i < c.b.size(); ++i) bits.set_bit(static_cast<std::uint32_t>(i), c.b[i] != 0);
  h.insert(h.end(), {40, 40, 40});  // entries beyond k are not read
  bits.set(static_cast<std::uint32_t>(c.b.size()));
  const int k = static_cast<int>(c.b.size());
  const double g = model.gain_along(station(c.tx_z), user(c.R, c.rx_z), h, bits, k);
  EXPECT_NEAR(g, c.expected, 1e-12 * c.expected);
  // k beyond the given profile is clamped to it.
  EXPECT_EQ(model.gain_along(station(c.tx_z), user(c.R, c.rx_z), c.h, bits_of(c.b), 50), g);
  terrain->unref();
}

// A 40 by 30 terrain of 10 m cells with blocks of buildings of varied height on a slope.
class XiaBertoniTerrain : public ::testing::Test {
 protected:
  void SetUp() override { terrain = load(40); }
  void TearDown() override { terrain->unref(); }
  // The clutter covers the first clutter_cols columns; the height field holds the blocks' heights
  // in every column.
  static Rfn_Terrain* load(std::uint32_t clutter_cols) {
    // One folder per test process: the cases of this suite run side by side.
    return load_block_city(::testing::TempDir() + "/net_xia_bertoni-" + std::to_string(::getpid()),
                           clutter_cols);
  }
  Rfn_Terrain* terrain = nullptr;
};

TEST_F(XiaBertoniTerrain, GainEqualsGainAlongTheSameProfile) {
  ASSERT_TRUE(terrain->loaded());
  Rfn_XiaBertoni model = make_model(true, terrain);
  Rfn_Tx tx = station(20);
  tx.position = {23, 37, 20};
  tx.locate(terrain->grid());
  std::vector<double> h;
  Rfn_TxBitvector bits;
  int links = 0;
  double smallest = 1.0;
  for (double x = 5; x < 400; x += 37) {
    for (double y = 5; y < 300; y += 29) {
      Rfn_Rx rx = user(0, 1.5);
      rx.position = {x, y, 1.5};
      rx.locate(terrain->grid());
      std::int32_t n = 0;
      ASSERT_TRUE(terrain->height_profile(tx.cell_x, tx.cell_y, rx.cell_x, rx.cell_y, n, h));
      ASSERT_TRUE(terrain->clutter_profile(tx.cell_x, tx.cell_y, rx.cell_x, rx.cell_y, bits));
      const double along = model.gain_along(tx, rx, h, bits, n);
      const double g = model.gain(tx, rx);
      EXPECT_EQ(g, along) << x << " " << y;
      EXPECT_TRUE(std::isfinite(g) && g > 0.0);
      smallest = std::min(smallest, g);
      ++links;
    }
  }
  EXPECT_GT(links, 50);
  EXPECT_LT(smallest, 1e-9);  // some links cross buildings
}

TEST_F(XiaBertoniTerrain, GainEqualsThePlainProfilesOnEveryLine) {
  // Stations on open ground, inside a block, at a block's edge and in the corners, to every cell
  // as a user (its own cell, lines inside one block, lines ending in and beyond blocks), with
  // both street-width averages: the gain read in place from the terrain's cells equals the model
  // over the plain height and clutter profiles, bit for bit.
  const std::pair<std::int32_t, std::int32_t> station_cells[] = {{0, 0}, {4, 3}, {3, 2}, {39, 29}, {20, 12}, {39, 0}};
  std::vector<double> h;
  Rfn_TxBitvector bits;
  int inside_one_block = 0;
  for (bool geometric : {true, false}) {
    Rfn_XiaBertoni model = make_model(geometric, terrain);
    for (const auto& [ci, cj] : station_cells) {
      Rfn_Tx tx = station(20);
      tx.position = {5.0 + 10.0 * ci, 5.0 + 10.0 * cj, 20};
      tx.locate(terrain->grid());
      ASSERT_EQ(tx.cell_x, ci);
      ASSERT_EQ(tx.cell_y, cj);
      for (std::int32_t i = 0; i < 40; ++i) {
        for (std::int32_t j = 0; j < 30; ++j) {
          Rfn_Rx rx = user(0, (i + j) % 3 == 0 ? 25.0 : 1.5);  // some users above the roofs
          rx.position = {5.0 + 10.0 * i, 5.0 + 10.0 * j, rx.position.z};
          rx.locate(terrain->grid());
          std::int32_t n = 0;
          ASSERT_TRUE(terrain->height_profile(tx.cell_x, tx.cell_y, rx.cell_x, rx.cell_y, n, h));
          ASSERT_TRUE(terrain->clutter_profile(tx.cell_x, tx.cell_y, rx.cell_x, rx.cell_y, bits));
          bool all_building = true;
          for (std::int32_t k = 0; k < n; ++k) all_building = all_building && bits.test(static_cast<std::uint32_t>(k));
          if (all_building && n > 1) ++inside_one_block;
          const double along = model.gain_along(tx, rx, h, bits, n);
          ASSERT_EQ(model.gain(tx, rx), along) << ci << "," << cj << " -> " << i << "," << j << " geometric " << geometric;
        }
      }
    }
  }
  EXPECT_GT(inside_one_block, 0);
}

TEST_F(XiaBertoniTerrain, NoProfileMeansOpenGround) {
  // A cell off the height field, or an empty profile given by the caller: free space as without
  // a terrain, the station's height taken as given.
  Rfn_XiaBertoni without = make_model(true);
  Rfn_XiaBertoni model = make_model(true, terrain);
  Rfn_Tx tx = station(25);
  tx.position = {23, 37, 25};
  tx.cell_x = 40;  // one column beyond the grid
  tx.cell_y = 3;
  Rfn_Rx rx = user(0, 1.5);
  rx.position = {300, 200, 1.5};
  rx.locate(terrain->grid());
  const double open = without.gain(tx, rx);
  EXPECT_EQ(model.gain(tx, rx), open);
  EXPECT_EQ(model.hB, 0.0);
  tx.locate(terrain->grid());
  EXPECT_EQ(model.gain_along(tx, rx, {}, Rfn_TxBitvector(), 5), open);
  EXPECT_EQ(model.gain_along(tx, rx, {10, 20}, Rfn_TxBitvector(2, true), 0), open);
}

TEST_F(XiaBertoniTerrain, CellsOffTheClutterAreOpenGround) {
  // Station and user in the columns beyond a clutter of 24 columns (whose edge cell on the line
  // is a building): the blocks there are only heights, every cell of the line is open, so the
  // link is free space over the street level.
  Rfn_Terrain* half = load(24);
  ASSERT_TRUE(half->loaded());
  Rfn_Tx tx = station(20);
  tx.position = {245, 25, 20};  // cell (24, 2)
  Rfn_Rx rx = user(0, 1.5);
  rx.position = {395, 25, 1.5};  // cell (39, 2)
  const double R = 150.0;
  const double l = 299792458.0 / 2e9 / (4 * std::numbers::pi * R);
  for (Rfn_Terrain* t : {half, terrain}) {
    tx.locate(t->grid());
    rx.locate(t->grid());
  }
  Rfn_XiaBertoni off_clutter = make_model(true, half);
  EXPECT_NEAR(off_clutter.gain(tx, rx), l * l, 1e-14 * l * l);
  EXPECT_EQ(off_clutter.hB, 0.0);
  // With the clutter over the whole height field the same line crosses buildings.
  Rfn_XiaBertoni full = make_model(true, terrain);
  EXPECT_NE(full.gain(tx, rx), l * l);
  EXPECT_GT(full.hB, 0.0);
  half->unref();
}

// Every planner setting reaches the model parameter of the same meaning: all nine differ from
// their defaults and from one another, so a swapped pair shows.
TEST(XiaBertoni, BuiltFromThePlannersSettings) {
  Rfn_PlannerParameters p;
  p.frequency = 1.8;
  p.max_cell_radius = 2500.0;
  p.height_tolerance = 0.8;
  p.geometric_averaging = false;
  p.lmsd_linear_constant = 4.25;
  p.lmsd_exponent = 1.7;
  p.far_pathloss_constant = 30.5;
  p.far_pathloss_factor = 37.25;
  p.indoor_attenuation = 20.0;
  Rfn_Terrain* terrain = new Rfn_Terrain();
  {
    const std::unique_ptr<Rfn_XiaBertoni> built = make_xia_bertoni(terrain, xia_bertoni_parameters(p));
    const Rfn_XiaBertoni direct(terrain, 1.8, 2500.0, 0.8, false, 4.25, 1.7, 30.5, 37.25, 20.0);
    EXPECT_EQ(built->terrain, terrain);
    EXPECT_EQ(built->geometric, direct.geometric);
    const struct {
      const char* name;
      double built, direct;
    } fields[] = {{"f", built->f, direct.f},
                  {"lambda", built->lambda, direct.lambda},
                  {"Rmax", built->Rmax, direct.Rmax},
                  {"tolerance", built->tolerance, direct.tolerance},
                  {"A", built->A, direct.A},
                  {"B", built->B, direct.B},
                  {"C0", built->C0, direct.C0},
                  {"F0", built->F0, direct.F0},
                  {"indoor factor", built->indoor_factor, direct.indoor_factor}};
    for (const auto& field : fields) EXPECT_EQ(field.built, field.direct) << field.name;
  }
  terrain->unref();
}

}  // namespace
