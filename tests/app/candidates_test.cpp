// Candidate list, bisection order and station marking of the controller.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "app/planner.h"
#include "maps/grid.h"
#include "maps/terrain.h"
#include "support/terrain_files.h"

namespace {

// Builds a station 30 m up with the given status. Its number is left as the default until renumber
// gives it one.
Rfn_Tx station(const std::string& label, double x, double y, int status = tx_usable) {
  Rfn_Tx s;
  s.label = label;
  s.position = kit::d3_point(x, y, 30.0);
  s.status = status;
  return s;
}

// Numbers the stations 0, 1, 2, … in list order. The tests call it right after building a list, so
// each number records where a station first stood and shows where it moved to.
void renumber(std::list<Rfn_Tx>& l) {
  int k = 0;
  for (Rfn_Tx& s : l) s.number = k++;
}

// Projects a list to its labels so that a whole order can be compared in one expectation.
std::vector<std::string> labels(const std::list<Rfn_Tx>& l) {
  std::vector<std::string> out;
  for (const Rfn_Tx& s : l) out.push_back(s.label);
  return out;
}
// Projects a list to its station numbers. This shows whether a reordered or copied station kept
// the number it had before.
std::vector<int> numbers(const std::list<Rfn_Tx>& l) {
  std::vector<int> out;
  for (const Rfn_Tx& s : l) out.push_back(s.number);
  return out;
}
// Projects a list to its raw statuses. The tests read 0 as usable, 1 as selected, 2 as not
// selected, 3 as fixed and 4 as excluded.
std::vector<int> statuses(const std::list<Rfn_Tx>& l) {
  std::vector<int> out;
  for (const Rfn_Tx& s : l) out.push_back(s.status);
  return out;
}

// A loaded terrain whose cells cover [0, 1000] x [0, 1000] m (centres 5..995, 10 m cells),
// written to the temporary directory.
Rfn_Terrain* square_terrain() {
  // The process id in the file name gives test processes that run at the same time different
  // files.
  const std::string base = (std::filesystem::temp_directory_path() /
                            ("cellvane-candidates-" + std::to_string(getpid()))).string();
  // The raster is 100 × 100 cells of 10 m, with centres from 5 to 995. Every cell has height 10
  // and none is built up.
  EXPECT_TRUE(write_terrain_files(base + ".map", raster(100, 100, 5.0, 5.0, 10.0),
                                  [](std::uint32_t, std::uint32_t) { return std::int16_t{10}; },
                                  [](std::uint32_t, std::uint32_t) { return false; }));
  Rfn_Terrain* t = load_terrain(base + ".map");
  EXPECT_TRUE(t->loaded());
  // Both files are removed once the terrain is loaded; the tests use only the returned object.
  std::filesystem::remove(base + ".map");
  std::filesystem::remove(base + ".urb");
  return t;
}

// 17 stations with distinct x and y: x = 10 k, y = 10 (7 k mod 17), labelled by k.
std::list<Rfn_Tx> seventeen() {
  std::list<Rfn_Tx> l;
  // k runs downwards, so the list starts with "16", which renumber gives number 0. Because 7 and
  // 17 share no factor, 7k mod 17 takes each of 0..16 once, so the y values are distinct too. For
  // example, k = 3 gives x = 30 and y = 10 · (21 mod 17) = 40.
  for (int k = 16; k >= 0; --k) l.push_back(station(std::to_string(k), 10.0 * k, 10.0 * (7 * k % 17)));
  renumber(l);
  return l;
}

// The fixed order that order_spatially gives the seventeen stations.
const std::vector<std::string> kGoldenOrder = {"0", "1", "3",  "5",  "2",  "4",  "6",  "7", "8",
                                               "10", "13", "15", "9", "11", "16", "14", "12"};

TEST(BisectionOrder, SeventeenDistinctPointsGiveTheLeafOrder) {
  std::list<Rfn_Tx> l = seventeen();
  order_spatially(l);
  EXPECT_EQ(labels(l), kGoldenOrder);
}

// Dropping the front station "16" leaves sixteen stations, and order_spatially returns those in
// the order it got them.
TEST(BisectionOrder, SixteenStationsKeepTheirOrder) {
  std::list<Rfn_Tx> l = seventeen();
  l.pop_front();
  const auto before = labels(l);
  order_spatially(l);
  EXPECT_EQ(labels(l), before);
}

class Candidates : public ::testing::Test {
 protected:
  Rfn_Planner planner_;
};

// Without a terrain, candidates puts the fixed stations F2 and F1 first and the others after them
// in list order, and leaves out the excluded C. The returned 2 matches the two fixed stations at
// the front. The copies keep their controller numbers, and the controller's own list keeps its
// order.
TEST_F(Candidates, WithoutTerrainListOrderAndNumbersStay) {
  planner_.stations = {station("A", 5000, 0), station("F1", 1, 1, tx_fixed), station("B", -10, 3),
                       station("C", 2, 2, tx_excluded), station("F2", 0, 0, tx_fixed),
                       station("D", 4, 4, tx_selected), station("E", 9, 9, tx_not_selected)};
  renumber(planner_.stations);
  std::list<Rfn_Tx> out;
  EXPECT_EQ(planner_.candidates(out), 2);
  EXPECT_EQ(labels(out), (std::vector<std::string>{"F2", "F1", "A", "B", "D", "E"}));
  EXPECT_EQ(numbers(out), (std::vector<int>{4, 1, 0, 2, 5, 6}));
  EXPECT_EQ(labels(planner_.stations), (std::vector<std::string>{"A", "F1", "B", "C", "F2", "D", "E"}));
  // Statuses 1 and 2 are reset in the controller's list as well; 3 and 4 stay.
  EXPECT_EQ(statuses(planner_.stations), (std::vector<int>{0, 3, 0, 4, 3, 0, 0}));
}

// The station at x = 1000.5 lies past the 1000 m edge and is marked excluded (4). B at y = 1000,
// exactly on the edge, stays a candidate. The controller's list is renumbered after the move, so
// "off" goes from 1 to 2.
TEST_F(Candidates, StationsOffTheTerrainAreExcludedAndMovedToTheEnd) {
  planner_.terrain = square_terrain();
  planner_.stations = {station("A", 100, 100), station("off", 1000.5, 500), station("B", 0, 1000)};
  renumber(planner_.stations);
  std::list<Rfn_Tx> out;
  EXPECT_EQ(planner_.candidates(out), 0);
  EXPECT_EQ(labels(planner_.stations), (std::vector<std::string>{"A", "B", "off"}));
  EXPECT_EQ(numbers(planner_.stations), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(statuses(planner_.stations), (std::vector<int>{0, 0, 4}));
  EXPECT_EQ(labels(out), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(numbers(out), (std::vector<int>{0, 1}));
}

// Every other station lies inside the square: x runs from 10 to 770 and y from 900 down to 330.
// Only the user's exclusion therefore moves S3, to the end as number 19. The 19 candidates hold
// each number 0..18 once, though not in any checked order.
TEST_F(Candidates, TwentyStationsOneExcludedByTheUser) {
  planner_.terrain = square_terrain();
  for (int k = 0; k < 20; ++k) {
    planner_.stations.push_back(station("S" + std::to_string(k), 10.0 + 40.0 * k, 900.0 - 30.0 * k,
                                        k == 3 ? tx_excluded : tx_usable));
  }
  renumber(planner_.stations);
  std::list<Rfn_Tx> out;
  planner_.candidates(out);
  EXPECT_EQ(planner_.stations.back().label, "S3");
  EXPECT_EQ(planner_.stations.back().number, 19);
  ASSERT_EQ(out.size(), 19u);
  std::vector<int> got = numbers(out);
  std::sort(got.begin(), got.end());
  for (int k = 0; k < 19; ++k) EXPECT_EQ(got[k], k);
}

// This is the same sixteen-versus-seventeen behaviour as BisectionOrder, here through candidates
// on a terrain. After the seventeen are reordered, both lists carry the same numbers, running from
// 0 at the front to 16 at the back.
TEST_F(Candidates, OnTheTerrainSixteenKeepTheirOrderSeventeenAreBisected) {
  planner_.terrain = square_terrain();
  planner_.stations = seventeen();
  planner_.stations.pop_front();
  const auto sixteen = labels(planner_.stations);
  std::list<Rfn_Tx> out;
  planner_.candidates(out);
  EXPECT_EQ(labels(planner_.stations), sixteen);

  planner_.stations = seventeen();
  planner_.candidates(out);
  EXPECT_EQ(labels(planner_.stations), kGoldenOrder);
  EXPECT_EQ(numbers(planner_.stations), numbers(out));
  EXPECT_EQ(numbers(out).front(), 0);
  EXPECT_EQ(numbers(out).back(), 16);
}

// Assignment-free marking: mark_best_set by station numbers.
TEST_F(Candidates, MarkBestSetKeepsFixedAndExcludedStations) {
  // The numbers are A0, F1, B2, C3 and X4, and 1 and 2 are listed. A (usable, not listed) becomes
  // 2 and B (usable, listed) becomes 1. F keeps 3 even though 1 is listed, C keeps 1 even though 3
  // is not listed, and X keeps 4.
  planner_.stations = {station("A", 0, 0), station("F", 1, 0, tx_fixed), station("B", 2, 0),
                       station("C", 3, 0, tx_selected), station("X", 4, 0, tx_excluded)};
  renumber(planner_.stations);
  std::list<int> best = {1, 2};
  planner_.mark_best_set(best);
  EXPECT_EQ(statuses(planner_.stations), (std::vector<int>{2, 3, 1, 1, 4}));
}

}  // namespace
