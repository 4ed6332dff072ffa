#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <thread>
#include <vector>

#include "kit/services.h"
#include "support/available_memory.h"
#include "support/recording_services.h"
#include "maps/terrain.h"
#include "support/stations.h"
#include "support/terrain_files.h"
#include "engine/assignment.h"
#include "engine/link_data.h"
#include "maps/bitvector.h"
#include "propagation/simple_models.h"
#include "propagation/xia_bertoni.h"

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

TEST(LinkData, ReusedSetupsEqualFreshOnesSmallerThenLarger) {
  // A store set up again keeps its memory: a smaller problem after a larger one (with a user
  // numbered off the list, whose column must still read 0), then a larger one again, each equal
  // to a fresh store's set-up and power control bit for bit.
  auto problem = [](int nTx, int nRx, int numbering_gap) {
    std::pair<std::list<Rfn_Tx>, std::list<Rfn_Rx>> p;
    for (int i = 0; i < nTx; ++i)
      p.first.push_back(station_at(100.0 + (i * 523) % 1800, 80.0 + (i * 311) % 1700, i));
    for (int j = 0; j < nRx; ++j)
      p.second.push_back(user_at(20.0 + (j * 397) % 1980, 15.0 + (j * 251) % 1900,
                                 j == numbering_gap ? nRx + 5 : j));
    return p;
  };
  Rfn_PlannerParameters parameters;
  parameters.propagation_model = 0;
  parameters.validate_downlink = true;
  Rfn_LinkData reused;
  reused.worker_threads = 3;
  for (auto [nTx, nRx, gap] : {std::tuple{12, 900, -1}, {5, 300, 7}, {16, 1200, -1}}) {
    SCOPED_TRACE(nRx);
    const auto [stations, users] = problem(nTx, nRx, gap);
    Rfn_LinkData fresh;
    fresh.worker_threads = 1;
    fresh.setup(stations, users, parameters, nullptr);
    reused.setup(stations, users, parameters, nullptr);
    ASSERT_EQ(reused.gain.rows(), nTx);
    ASSERT_EQ(reused.gain.columns(), nRx);
    if (gap >= 0) {
      EXPECT_EQ(reused.gain(0, gap), 0.0);
    }
    const size_t links = static_cast<size_t>(nTx) * nRx;
    EXPECT_EQ(std::memcmp(fresh.gain.row(0), reused.gain.row(0), sizeof(double) * links), 0);
    EXPECT_EQ(std::memcmp(fresh.ul_over_gain.row(0), reused.ul_over_gain.row(0),
                          sizeof(double) * links), 0);
    EXPECT_EQ(fresh.ul_target, reused.ul_target);
    EXPECT_EQ(fresh.dl_target, reused.dl_target);
    EXPECT_EQ(fresh.tx_orthogonality, reused.tx_orthogonality);
    EXPECT_EQ(fresh.rx_max_power_sum, reused.rx_max_power_sum);
    Rfn_Assignment a(&fresh, 0, stations), b(&reused, 0, stations);
    a.best_server();
    b.best_server();
    EXPECT_EQ(fresh.assign_power(a, true), reused.assign_power(b, true));
    EXPECT_EQ(a.serving, b.serving);
    EXPECT_EQ(a.ul_user_power, b.ul_user_power);
    EXPECT_EQ(a.dl_user_power, b.dl_user_power);
    EXPECT_EQ(a.dl_station_power, b.dl_station_power);
  }
}

// A path-loss model of one gain for every link that calls `hold` before the first link of
// station `held`.
class held_model final : public Rfn_PathLoss {
 public:
  held_model(int held, const std::function<void()>& hold) : held_(held), hold_(hold) {}
  double gain(const Rfn_Tx& tx, const Rfn_Rx&) override {
    if (tx.number == held_) hold_();
    return 1e-9;
  }
  std::string text() const override { return std::string(); }

 private:
  int held_;
  std::function<void()> hold_;
};

// nTx stations in a row along the x axis and 5 users beside the first, as fill_gain_rows takes them.
struct row_problem {
  explicit row_problem(int nTx) {
    for (int i = 0; i < nTx; ++i) pointers.first.push_back(&station_list.emplace_back(station_at(100.0 * i, 0, i)));
    for (int j = 0; j < 5; ++j) pointers.second.push_back(&user_list.emplace_back(user_at(50.0, 20.0 * j, j)));
  }
  std::list<Rfn_Tx> station_list;
  std::list<Rfn_Rx> user_list;
  std::pair<std::vector<const Rfn_Tx*>, std::vector<const Rfn_Rx*>> pointers;
};

TEST(GainRows, WithThreadsTheFinishedRowsAreReportedWhileTheLastIsComputed) {
  constexpr int nTx = 12;
  const row_problem row(nTx);
  const auto& [stations, users] = row.pointers;
  const std::thread::id caller = std::this_thread::get_id();
  for (const unsigned threads : {2u, 3u, 8u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> reported;
    bool off_caller = false, held = false, came = false;
    // The last station's row waits until every other row has been reported; the wait gives up
    // after a long while so that a failure never hangs the test.
    auto hold = [&] {
      std::unique_lock<std::mutex> guard(lock);
      if (held) return;
      held = true;
      came = changed.wait_for(guard, std::chrono::seconds(30), [&] { return reported.size() == nTx - 1; });
    };
    auto row_done = [&](int i) {
      std::lock_guard<std::mutex> guard(lock);
      if (std::this_thread::get_id() != caller) off_caller = true;
      reported.push_back(i);
      changed.notify_all();
    };
    Rfn_DenseMatrix G;
    G.reshape(nTx, 5);
    fill_gain_rows(
        G, stations, users, [&] { return std::make_unique<held_model>(nTx - 1, hold); },
        [](const Rfn_Tx& tx) { return tx; }, threads, row_done, nullptr);
    EXPECT_TRUE(held);
    EXPECT_TRUE(came) << "the other rows were reported while the last was held";
    std::vector<int> in_order(nTx);
    std::iota(in_order.begin(), in_order.end(), 0);
    EXPECT_EQ(reported, in_order);
    EXPECT_FALSE(off_caller) << "every row reported on the calling thread";
    for (int i = 0; i < nTx; ++i) EXPECT_EQ(G(i, 4), 1e-9);
  }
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
  Rfn_LinkData serial;
  serial.worker_threads = 1;
  {
    recording_services recorder;
    serial.setup(stations, users, parameters, terrain);
    EXPECT_EQ(recorder.status_texts, expected_texts);
  }
  ASSERT_EQ(serial.gain.rows(), 40);
  for (unsigned threads : {2u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    Rfn_LinkData parallel;
    parallel.worker_threads = threads;
    recording_services recorder;
    parallel.setup(stations, users, parameters, terrain);
    EXPECT_EQ(recorder.status_texts, expected_texts);
    EXPECT_EQ(std::memcmp(serial.gain.row(0), parallel.gain.row(0), sizeof(double) * 40 * 60), 0);
    EXPECT_EQ(std::memcmp(serial.ul_over_gain.row(0), parallel.ul_over_gain.row(0),
                          sizeof(double) * 40 * 60), 0);
  }
  {
    // The plain forms: the model over the plain height and clutter profiles, the ratios divided
    // one by one (the model holds a reference to the terrain while it lives).
    Rfn_XiaBertoni plain(terrain, parameters.frequency, parameters.max_cell_radius,
                         parameters.height_tolerance, parameters.geometric_averaging,
                         parameters.lmsd_linear_constant, parameters.lmsd_exponent,
                         parameters.far_pathloss_constant, parameters.far_pathloss_factor,
                         parameters.indoor_attenuation);
    std::vector<double> heights;
    Rfn_TxBitvector flags;
    int i = 0;
    for (const Rfn_Tx& station : stations) {
      Rfn_Tx tx = station;
      tx.locate(terrain->grid());
      for (const Rfn_Rx& rx : users) {
        std::int32_t n = 0;
        ASSERT_TRUE(terrain->height_profile(tx.cell_x, tx.cell_y, rx.cell_x, rx.cell_y, n, heights));
        ASSERT_TRUE(terrain->clutter_profile(tx.cell_x, tx.cell_y, rx.cell_x, rx.cell_y, flags));
        const double g = plain.gain_along(tx, rx, heights, flags, n);
        ASSERT_EQ(std::memcmp(&g, &serial.gain(i, rx.number), sizeof g), 0) << i << " " << rx.number;
        const double u = serial.ul_target[rx.number] / g;
        ASSERT_EQ(std::memcmp(&u, &serial.ul_over_gain(i, rx.number), sizeof u), 0);
      }
      ++i;
    }
  }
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

TEST(LinkDataMemory, TheNeedIsSixteenBytesPerLinkAndFortyPerStationAndUser) {
  EXPECT_EQ(Rfn_LinkData::bytes_needed(3, 5), 16u * 15 + 40u * 8);
  EXPECT_EQ(Rfn_LinkData::bytes_needed(10000, 1000000), 160040400000u);
  // The need rounded up, the available figure down, in megabytes of 10^6 bytes.
  {
    injected_available_memory memory(23999999999u);
    EXPECT_EQ(Rfn_LinkData::memory_refusal(10000, 1000000),
              "Not enough memory for 10000 base stations and 1000000 mobile users: 160041 MB needed, 23999 MB "
              "available.");
  }
  // A need within the available memory (an allocation failed all the same) is told without
  // figures, which would contradict the refusal.
  injected_available_memory memory(Rfn_LinkData::bytes_needed(1001, 20));
  EXPECT_EQ(Rfn_LinkData::memory_refusal(1001, 20), "Not enough memory for this command.");
}

TEST(LinkDataMemory, AReservationBeyondTheAvailableMemoryLeavesTheStoreInUseAlone) {
  std::list<Rfn_Tx> stations{station_at(0, 0, 0), station_at(100, 0, 1)};
  std::list<Rfn_Rx> users;
  for (int j = 0; j < 3; ++j) users.push_back(user_at(10.0 + 40 * j, 20.0 * j, j));
  Rfn_PlannerParameters parameters;
  parameters.propagation_model = 0;
  Rfn_LinkData store;
  ASSERT_TRUE(store.setup(stations, users, parameters, nullptr));
  const std::vector<double> row(store.gain.row(1), store.gain.row(1) + 3);
  const double* block = store.gain.row(0);
  // 4 stations x 3 users need 16 * 12 + 40 * 7 = 472 bytes; the store's blocks hold 6 links.
  struct reservation_case {
    int stations;
    std::uint64_t available;
    bool reserved;
    bool holds_four;  // room for 4 x 3 without an allocation
  };
  // The room reserved for 4 stations stays for the set-up; 2 stations fit in the block in use.
  for (const reservation_case& c : {reservation_case{4, 471, false, false}, reservation_case{4, 472, true, true},
                                    reservation_case{2, 0, true, true}}) {
    injected_available_memory memory(c.available);
    EXPECT_EQ(store.reserve(c.stations, 3), c.reserved) << c.stations << " " << c.available;
    // The data in use stay where and as they are until the next set-up.
    EXPECT_EQ(store.gain.row(0), block);
    EXPECT_EQ(std::vector<double>(store.gain.row(1), store.gain.row(1) + 3), row);
    EXPECT_EQ(store.tx_count, 2);
    EXPECT_EQ(store.gain.holds(12), c.holds_four);
  }
  // The set-up takes the reserved block.
  stations.push_back(station_at(0, 100, 2));
  stations.push_back(station_at(100, 100, 3));
  injected_available_memory none(0);
  ASSERT_TRUE(store.setup(stations, users, parameters, nullptr));
  EXPECT_EQ(store.gain.rows(), 4);
  EXPECT_EQ(std::vector<double>(store.gain.row(1), store.gain.row(1) + 3), row);
}

// A model that runs out of memory at the link of station `failing`.
class starved_model final : public Rfn_PathLoss {
 public:
  explicit starved_model(int failing) : failing_(failing) {}
  double gain(const Rfn_Tx& tx, const Rfn_Rx&) override {
    if (tx.number == failing_) throw std::bad_alloc();
    return 1e-9;
  }
  std::string text() const override { return std::string(); }

 private:
  int failing_;
};

TEST(GainRows, AMemberOutOfMemoryFailsTheCallOnTheCallingThreadNotTheProgram) {
  constexpr int nTx = 12;
  const row_problem row(nTx);
  const auto& [stations, users] = row.pointers;
  for (const unsigned threads : {1u, 4u}) {
    Rfn_DenseMatrix G;
    G.reshape(nTx, 5);
    EXPECT_THROW(fill_gain_rows(
                     G, stations, users, [] { return std::make_unique<starved_model>(5); },
                     [](const Rfn_Tx& tx) { return tx; }, threads, [](int) {}, nullptr),
                 std::bad_alloc)
        << threads << " threads";
  }
}
