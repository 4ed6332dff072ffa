// The controller's services to the traffic model: taking over generated users and the indoor test.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/planner.h"
#include "engine/assignment.h"
#include "engine/link_data.h"
#include "maps/terrain.h"
#include "support/terrain_files.h"

namespace fs = std::filesystem;

namespace {

// Seven entries: three users (the odd last entry is ignored).
const std::vector<double> positions = {10, 20, 30, 5, -4, 60, 99};
// Read in pairs per user, up-link first. Each bearer also indexes rates, so the second user's
// bearers 4 and 6 give the rates 27.36 and 218.88 checked below.
const std::vector<int> bearers = {0, 0, 4, 6, 2, 2, 1};
// Also read in pairs: the second user takes 3.5 as its up-link target and 4.5 as its down-link
// target.
const std::vector<double> targets = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5};
const std::vector<double> rates = {8, 64, 144, 384, 27.36, 54.72, 218.88};

}  // namespace

TEST(TrafficServices, SetUsersReplacesTheUsersOnlyWhenThereAreEntries) {
  struct Case {
    int n;
    int users;
    bool replaced;
  };
  // Seven entries make three users from (10,20), (30,5) and (-4,60). One entry makes no whole
  // pair, so the list is still replaced but ends up empty. Zero entries leave the old users, the
  // box and the assignment untouched.
  for (const Case c : {Case{0, 2, false}, Case{1, 0, true}, Case{7, 3, true}}) {
    SCOPED_TRACE(c.n);
    Rfn_LinkData store;
    Rfn_Planner p;
    p.users.resize(2);
    p.users_lower_left = kit::point(1, 1);
    p.users_upper_right = kit::point(2, 2);
    // Replacing the users must leave this assignment pointer null; keeping the old users keeps it.
    p.assignment = new Rfn_Assignment(&store, 1, {});
    EXPECT_EQ(p.set_users(positions, bearers, targets, rates, c.n, 7), c.users);
    ASSERT_EQ(p.users.size(), static_cast<std::size_t>(c.users));
    EXPECT_EQ(p.assignment == nullptr, c.replaced);
    if (!c.replaced) {
      EXPECT_EQ(p.users_lower_left, kit::point(1, 1));
    } else if (c.users == 0) {
      // With no users the box is the empty one: lower left at the largest values, upper right at
      // the smallest.
      EXPECT_EQ(p.users_lower_left, kit::point(DBL_MAX, DBL_MAX));
      EXPECT_EQ(p.users_upper_right, kit::point(-DBL_MAX, -DBL_MAX));
    } else {
      // Over the three pairs, x runs from -4 to 30 and y from 5 to 60.
      EXPECT_EQ(p.users_lower_left, kit::point(-4, 5));
      EXPECT_EQ(p.users_upper_right, kit::point(30, 60));
      const Rfn_Rx& second = *std::next(p.users.begin());
      EXPECT_EQ(second.number, 1);
      EXPECT_EQ(second.position.x, 30.0);
      EXPECT_EQ(second.position.y, 5.0);
      EXPECT_EQ(second.position.z, p.user_height);
      EXPECT_EQ(second.ebn0_uplink, 3.5);
      EXPECT_EQ(second.ebn0_downlink, 4.5);
      EXPECT_EQ(second.ul_bitrate, 27.36);
      EXPECT_EQ(second.dl_bitrate, 218.88);
      EXPECT_EQ(second.service_class, 4);  // the up-link bearer
      EXPECT_EQ(second.activity, 1.0);
      EXPECT_EQ(second.noise_figure, p.rx_noise_figure);
      EXPECT_EQ(second.cell_x, 0);  // no terrain
    }
  }
}

TEST(TrafficServices, IndoorTestUsesTheBuildingsOrThirtyPercentWithoutATerrain) {
  Rfn_Planner p;
  const int calls = 20000;
  int indoor = 0;
  // Twenty thousand draws at 0.3 have a standard deviation near 0.0032, so the 0.02 band is about
  // six of them wide.
  for (int k = 0; k < calls; ++k) indoor += p.is_indoor(kit::point(1, 1));
  EXPECT_NEAR(static_cast<double>(indoor) / calls, 0.3, 0.02);

  // With a terrain: buildings fill the western half of a 50 x 50 raster of 4 m cells.
  const fs::path dir = fs::temp_directory_path() / ("cellvane-indoor-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string map = (dir / "t.map").string();
  ASSERT_TRUE(write_terrain_files(map, raster(50, 50, 2.0, 2.0, 4.0),
                                  [](std::uint32_t, std::uint32_t) { return std::int16_t(5); },
                                  [](std::uint32_t col, std::uint32_t) { return col < 25; }));
  testing::internal::CaptureStdout();
  p.terrain = load_terrain(map);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(p.terrain->loaded());
  // Columns 0 to 24 of 4 m cells starting at x = 0 are buildings, so x = 50 is inside and x = 150
  // is outside.
  EXPECT_TRUE(p.is_indoor(kit::point(50, 100)));
  EXPECT_FALSE(p.is_indoor(kit::point(150, 100)));
  // Users taken over on a terrain are located on its grid.
  ASSERT_EQ(p.set_users({150, 100}, {0, 0}, {1, 1}, {8}, 2, 1), 1);
  // x = 150 falls in the cell spanning 148 to 152, which is column 37.
  EXPECT_EQ(p.users.front().cell_x, 37);
  fs::remove_all(dir);
}
