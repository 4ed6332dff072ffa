#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <list>

#include "kit/services.h"
#include "support/recording_services.h"
#include "maps/terrain.h"
#include "support/terrain_files.h"
#include "engine/link_data.h"
#include "propagation/simple_models.h"

namespace {

Rfn_Tx station_at(double x, double y, int number) {
  Rfn_Tx tx;
  tx.position = {x, y, 30.0};
  tx.number = number;
  return tx;
}

Rfn_Rx user_at(double x, double y, int number) {
  Rfn_Rx rx;
  rx.position = {x, y, 1.5};
  rx.number = number;
  return rx;
}

}  // namespace

TEST(LinkData, SetupFillsEveryTableFromStationsUsersAndSettings) {
  std::list<Rfn_Tx> stations{station_at(0, 0, 0), station_at(100, 0, 1), station_at(0, 250, 2)};
  stations.back().orthogonality = 0.25;
  stations.back().max_power = 15.0;
  std::list<Rfn_Rx> users;
  for (int j = 0; j < 5; ++j) users.push_back(user_at(10.0 + 40 * j, 20.0 * j, j));
  users.front().max_power = 0.25;
  users.front().activity = 0.5;
  Rfn_PlannerParameters parameters;
  parameters.propagation_model = 0;
  parameters.max_iterations = 37;
  parameters.validate_downlink = true;
  parameters.tolerance = 1.5;
  parameters.power_control_variant = 2;

  Rfn_LinkData store;
  store.setup(stations, users, parameters, nullptr);
  EXPECT_EQ(store.tx_count, 3);
  EXPECT_EQ(store.rx_count, 5);
  EXPECT_EQ(store.gain.rows(), 3);
  EXPECT_EQ(store.gain.columns(), 5);
  EXPECT_EQ(store.rx_noise.size(), 5u);
  EXPECT_EQ(store.tx_noise.size(), 3u);
  EXPECT_TRUE(store.validate);
  EXPECT_EQ(store.tolerance, 1.5);
  EXPECT_EQ(store.max_iterations, 37u);
  EXPECT_EQ(store.variant, 2);
  EXPECT_EQ(store.tx_max_power[2], 15.0);
  EXPECT_EQ(store.tx_orthogonality[2], 0.25);
  EXPECT_EQ(store.rx_activity[0], 0.5);
  EXPECT_EQ(store.rx_max_power_sum, 0.25 + 4 * std::pow(10.0, -0.9));

  Rfn_Motorola simple(32.2, 35.1);
  EXPECT_EQ(store.gain(2, 3), simple.gain(stations.back(), *std::next(users.begin(), 3)));
  // Eb/N0 * R / W with the defaults: up 10 at 12.2 kbit/s, down 10^0.55 at 12.2 kbit/s, 5 MHz.
  const double ul = (1.0 / 5e6) * 10.0 * 12.2 * 1000.0;
  const double dl = (1.0 / 5e6) * std::pow(10.0, 0.55) * 12.2 * 1000.0;
  EXPECT_EQ(store.ul_target[4], ul);
  EXPECT_EQ(store.dl_target[4], dl);
  EXPECT_EQ(store.downlink_factor(2, 4), dl / (0.25 * dl + 1.0));
  EXPECT_EQ(store.ul_over_gain(1, 2), ul / store.gain(1, 2));
  // 17 degrees Celsius over 5 MHz.
  EXPECT_EQ(store.rx_noise[0], 290.18 * 1.380658e-23 * 5e6 * std::pow(10.0, 0.9));
  EXPECT_EQ(store.tx_noise[0], 290.18 * 1.380658e-23 * 5e6 * std::pow(10.0, 0.5));

  parameters.propagation_model = 2;
  store.setup(stations, users, parameters, nullptr);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 5; ++j) EXPECT_EQ(store.gain(i, j), 1.0);

  store.clear();
  EXPECT_EQ(store.tx_count, 0);
  EXPECT_TRUE(store.gain.empty());
  EXPECT_TRUE(store.rx_noise.empty());
  EXPECT_FALSE(store.validate);
  EXPECT_EQ(store.tolerance, std::pow(10.0, 0.003));
  EXPECT_EQ(store.max_iterations, 0u);
  EXPECT_EQ(store.rx_max_power_sum, 0.0);
  EXPECT_EQ(store.variant, 2);
}

TEST(LinkData, UsersNumberedOutsideTheListHaveNoColumn) {
  std::list<Rfn_Tx> stations{station_at(0, 0, 0)};
  std::list<Rfn_Rx> users{user_at(50, 0, 1), user_at(80, 0, 9)};
  Rfn_PlannerParameters parameters;
  parameters.propagation_model = 2;
  Rfn_LinkData store;
  store.setup(stations, users, parameters, nullptr);
  EXPECT_EQ(store.gain(0, 1), 1.0);
  EXPECT_EQ(store.gain(0, 0), 0.0);
}

// A 420 by 400 terrain of 5 m cells: blocks of buildings of varied height on a gentle slope.
class LinkDataOnTerrain : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = ::testing::TempDir() + "/engine_link_data";
    std::filesystem::create_directories(dir);
    const std::string map = dir + "/blocks.map";
    auto building = [](std::uint32_t c, std::uint32_t r) { return c % 9 >= 3 && r % 7 >= 2; };
    ASSERT_TRUE(write_terrain_files(
        map, raster(420, 400, 2.5, 2.5, 5.0),
        [building](std::uint32_t c, std::uint32_t r) {
          return static_cast<std::int16_t>(c / 40 + (building(c, r) ? 8 + (c * 7 + r * 3) % 25 : 0));
        },
        building));
    terrain = load_terrain(map);
    ASSERT_TRUE(terrain->loaded());
    for (int i = 0; i < 40; ++i)
      stations.push_back(station_at(30.0 + (i * 211) % 2040, 40.0 + (i * 137) % 1950, i));
    for (int j = 0; j < 60; ++j) {
      users.push_back(user_at(12.0 + (j * 397) % 2080, 9.0 + (j * 251) % 1985, j));
      users.back().locate(terrain->grid());
    }
  }
  void TearDown() override {
    if (terrain) terrain->unref();
  }
  Rfn_Terrain* terrain = nullptr;
  std::list<Rfn_Tx> stations;
  std::list<Rfn_Rx> users;
};

TEST_F(LinkDataOnTerrain, ThreadsGiveTheSerialMatrixBitForBitAndProgressInOrder) {
  Rfn_PlannerParameters parameters;  // Xia-Bertoni by default
  std::vector<std::string> expected_texts;
  for (int i = 1; i <= 40; ++i)
    expected_texts.push_back(" Computing pathloss: " + std::to_string(i) + " of 40 done.");
  Rfn_LinkData serial, parallel;
  serial.worker_threads = 1;
  parallel.worker_threads = 4;
  {
    recording_services recorder;
    serial.setup(stations, users, parameters, terrain);
    EXPECT_EQ(recorder.status_texts, expected_texts);
  }
  {
    recording_services recorder;
    parallel.setup(stations, users, parameters, terrain);
    EXPECT_EQ(recorder.status_texts, expected_texts);
  }
  ASSERT_EQ(serial.gain.rows(), 40);
  EXPECT_EQ(std::memcmp(serial.gain.row(0), parallel.gain.row(0), sizeof(double) * 40 * 60), 0);
  // The stations in the list keep their cells: the store located copies.
  EXPECT_EQ(stations.back().cell_x, 0);
  // Links over the terrain vary: some cross buildings, some reach further than the cell radius.
  double smallest = 1.0, largest = 0.0;
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 60; ++j) {
      smallest = std::min(smallest, serial.gain(i, j));
      largest = std::max(largest, serial.gain(i, j));
    }
  EXPECT_GT(smallest, 0.0);
  EXPECT_GT(largest / smallest, 1e6);
  EXPECT_EQ(terrain->refCount, 1);
}
