// The controller's user regeneration: uniform over its user region without a distribution (on
// the terrain, streets only when asked), from the loaded distribution with the activation share
// otherwise; the users' box and the assignment stay as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/planner.h"
#include "engine/assignment.h"
#include "maps/terrain.h"
#include "traffic/poly_distribution.h"

namespace {

const std::string examples = std::string(CELLVANE_SOURCE_DIR) + "/examples/";

class UserGeneration : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = planner;
    saved_region_ = planner.user_region;
    planner.users.assign(3, Rfn_Rx());
    planner.users_lower_left = {1.0, 2.0};
    planner.users_upper_right = {3.0, 4.0};
    planner.assignment = new Rfn_Assignment(nullptr, 0, {});
    kept_assignment_ = planner.assignment;
  }
  void TearDown() override {
    planner.delete_assignment();
    planner.users.clear();
    if (planner.terrain != nullptr) planner.terrain->unref();
    planner.terrain = nullptr;
    if (planner.distribution != nullptr) planner.distribution->unref();
    planner.distribution = nullptr;
    planner.user_region = saved_region_;
    static_cast<Rfn_PlannerParameters&>(planner) = saved_;
  }
  // Generates and checks what every generation leaves alone.
  int generate() {
    const int n = planner.generate_users();
    EXPECT_EQ(n, static_cast<int>(planner.users.size()));
    EXPECT_EQ(planner.assignment, kept_assignment_);
    EXPECT_EQ(planner.users_lower_left, kit::point(1.0, 2.0));
    EXPECT_EQ(planner.users_upper_right, kit::point(3.0, 4.0));
    int k = 0;
    for (const Rfn_Rx& u : planner.users) EXPECT_EQ(u.number, k++);
    return n;
  }
  static void load_sample_terrain() {
    testing::internal::CaptureStdout();  // the terrain reports the file's line ends
    planner.terrain = new Rfn_Terrain();
    planner.terrain->load(examples + "terrain.map");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(planner.terrain->loaded());
  }

  Rfn_PlannerParameters saved_;
  Rfn_RandomPoints saved_region_;
  Rfn_Assignment* kept_assignment_ = nullptr;
};

TEST_F(UserGeneration, UniformOverTheRegionWithTheUserParameters) {
  planner.user_region = Rfn_RandomPoints(100.0, 300.0, 200.0, 400.0, 25);
  planner.user_height = 2.5;
  planner.ebn0_downlink = 3.0;
  planner.ebn0_uplink = 4.0;
  planner.rx_noise_figure = 5.0;
  planner.rx_max_power = 0.5;
  planner.rx_min_power = 1e-9;
  planner.rx_gain = 0.25;
  planner.rx_activity_factor = 0.5;
  planner.downlink_bit_rate = 64.0;
  planner.uplink_bit_rate = 32.0;
  ASSERT_EQ(generate(), 25);
  for (const Rfn_Rx& u : planner.users) {
    EXPECT_TRUE(u.position.x >= 100.0 && u.position.x <= 300.0 && u.position.y >= 200.0 && u.position.y <= 400.0);
    EXPECT_EQ(u.position.z, 2.5);
    EXPECT_EQ(u.ebn0_downlink, 3.0);
    EXPECT_EQ(u.ebn0_uplink, 4.0);
    EXPECT_EQ(u.noise_figure, 5.0);
    EXPECT_EQ(u.max_power, 0.5);
    EXPECT_EQ(u.min_power, 1e-9);
    EXPECT_EQ(u.gain, 0.25);
    EXPECT_EQ(u.activity, 0.5);
    EXPECT_EQ(u.dl_bitrate, 64.0);
    EXPECT_EQ(u.ul_bitrate, 32.0);
  }
}

TEST_F(UserGeneration, OnTheTerrainStreetsOnlyWhenAskedAndNoneOffIt) {
  load_sample_terrain();
  planner.users_only_in_street = true;
  planner.user_region = Rfn_RandomPoints(200.0, 1800.0, 200.0, 1800.0, 200);
  ASSERT_EQ(generate(), 200);
  for (const Rfn_Rx& u : planner.users) EXPECT_TRUE(planner.terrain->is_outdoor(u.planar_position()));

  // A region beside the terrain gives an empty list (the best-set search then skips its try).
  planner.user_region = Rfn_RandomPoints(5000.0, 6000.0, 5000.0, 6000.0, 20);
  EXPECT_EQ(generate(), 0);
}

TEST_F(UserGeneration, FromTheDistributionWithTheActivationShare) {
  std::ifstream file(examples + "mu_poly.drd");
  auto* polygons = new Rfn_RxPolyDistribution(file);
  ASSERT_TRUE(polygons->valid);
  planner.distribution = polygons;
  planner.user_region = Rfn_RandomPoints(5000.0, 6000.0, 5000.0, 6000.0, 20);  // not used
  planner.activation_percentage = 0.001;
  // 200000 users in the file: about a thousandth of them, inside the distribution's area.
  const int n = generate();
  EXPECT_GE(n, 195);
  EXPECT_LE(n, 205);
  for (const Rfn_Rx& u : planner.users) {
    EXPECT_TRUE(u.position.x >= 100.0 && u.position.x <= 1900.0 && u.position.y >= 100.0 && u.position.y <= 1900.0);
    EXPECT_EQ(u.position.z, planner.user_height);
  }
}

}  // namespace
