/*
 * Tests for the assignment record over hand-filled link-data stores. Each test builds candidates
 * with candidates_numbered, so list position and station number can differ. The tests cover how
 * the record maps reduced candidate indices to station numbers for its uplink sums, compares
 * records by used count and then objective, copies itself, and feeds store power control.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <list>
#include <sstream>

#include "engine_fixtures.h"
#include "engine/assignment.h"
#include "engine/assignment_file.h"

namespace {

// Builds candidates in the given order, each with that station number and its label; list position
// is the candidate index, independent of the number.
std::list<Rfn_Tx> candidates_numbered(std::initializer_list<int> numbers) {
  std::list<Rfn_Tx> list;
  for (int n : numbers) {
    Rfn_Tx tx;
    tx.number = n;
    tx.label = station_label(n);
    list.push_back(tx);
  }
  return list;
}

}  // namespace

TEST(Assignment, NewRecordUsesEveryCandidateAndStartsAtTheStrongest) {
  Rfn_LinkData store;
  fill_plain_store(store, 3, 2);
  // Gain rows follow candidate order, not station number: user 0's largest gain, 3e-9, is in row
  // 1, so candidate 1 serves it.
  set_gains(store, {{1e-9, 5e-9}, {3e-9, 5e-9}, {2e-9, 1e-9}});
  Rfn_Assignment record(&store, 1, candidates_numbered({2, 0, 1}));
  EXPECT_EQ(record.used, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(record.used_count, 3);
  EXPECT_EQ(record.number, (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(record.used_station, (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(record.total_ul_power, 0.0);
  EXPECT_EQ(record.max_ul_power, 0.0);
  record.best_server();
  EXPECT_EQ(record.serving, (std::vector<int>{1, 0}));  // equal gains: the lower index
}

TEST(Assignment, SetUsedFlagsExactlyTheListedCandidates) {
  struct used_case {
    std::vector<int> indices;
    std::vector<int> flags;
    int count;
  };
  // Each case replaces the previous flags entirely. In the third case 9 and -1 fall outside the
  // four candidates and are ignored, and 3 is counted once.
  const used_case cases[] = {
      {{0, 2}, {1, 0, 1, 0}, 2},
      {{}, {0, 0, 0, 0}, 0},
      {{3, 3, 9, -1}, {0, 0, 0, 1}, 1},  // repeats and unknown indices do not count
  };
  Rfn_LinkData store;
  fill_plain_store(store, 4, 1);
  Rfn_Assignment record(&store, 0, candidates_numbered({0, 1, 2, 3}));
  for (const used_case& c : cases) {
    record.set_used(c.indices);
    EXPECT_EQ(record.used, c.flags);
    EXPECT_EQ(record.used_count, c.count);
  }
  record.use_all();
  EXPECT_EQ(record.used, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(record.used_count, 4);
}

TEST(Assignment, SumsGoToTheServingStationsNumbers) {
  // Candidates numbered 2, 0, 1; candidate 1 unused, so reduced index 1 is station 1.
  Rfn_LinkData store;
  fill_plain_store(store, 3, 3);
  Rfn_Assignment record(&store, 0, candidates_numbered({2, 0, 1}));
  // Worked sums: users 0 and 2 (0.25 + 0.125) go to reduced 1, station 1, giving 0.375; user 1's
  // 0.5 goes to reduced 0, station 2; station 0 gets nothing.
  record.used = {1, 0, 1};
  record.used_station = {2, 1, 0};
  record.serving = {1, 0, 1};
  record.ul_user_power = {0.25, 0.5, 0.125};
  record.update_sums();
  EXPECT_EQ(record.ul_station_sum, (std::vector<double>{0.0, 0.375, 0.5}));
  EXPECT_EQ(record.total_ul_power, 0.875);
  EXPECT_EQ(record.max_ul_power, 0.5);

  Rfn_LinkData empty_store;
  fill_plain_store(empty_store, 1, 0);
  Rfn_Assignment no_users(&empty_store, 0, candidates_numbered({0}));
  no_users.update_sums();
  EXPECT_EQ(no_users.total_ul_power, 0.0);
  // With no users the largest power stays at its starting value, while the objective still reads
  // zero.
  EXPECT_EQ(no_users.max_ul_power, -DBL_MAX);
  EXPECT_EQ(no_users.objective(), 0.0);
}

TEST(Assignment, BetterMeansFewerStationsThenTheObjective) {
  struct better_case {
    int mode;
    int this_used, other_used;
    std::vector<double> this_powers;  // this record's user powers (its sums are recomputed)
    double other_total, other_max;
    bool expected;
  };
  const better_case cases[] = {
      {0, 3, 4, {9.0, 9.0}, 0.1, 0.1, true},    // fewer stations, whatever the powers
      {0, 4, 3, {0.1, 0.1}, 9.0, 9.0, false},   // more stations
      {0, 3, 3, {1.0, 2.0}, 3.5, 0.1, true},    // PS: smaller total
      {0, 3, 3, {1.0, 2.0}, 3.0, 9.0, false},   // PS: equal totals are not better
      {1, 3, 3, {1.0, 2.0}, 0.1, 2.5, true},    // MP: smaller largest power
      {1, 3, 3, {1.0, 2.0}, 9.0, 2.0, false},   // MP: equal largest powers
      {7, 3, 3, {1.0, 2.0}, 9.0, 9.0, false},   // unknown mode: never better
  };
  Rfn_LinkData store;
  fill_plain_store(store, 4, 2);
  const std::list<Rfn_Tx> candidates = candidates_numbered({0, 1, 2, 3});
  for (const better_case& c : cases) {
    for (bool recompute_first : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.mode << " " << c.this_used << "/" << c.other_used << " "
                                      << c.other_total << " " << recompute_first);
      Rfn_Assignment mine(&store, c.mode, candidates), other(&store, c.mode, candidates);
      // Both users are served by candidate 0, so recomputing mine's sums from {1.0, 2.0} gives
      // total 3.0 and largest 2.0, the figures the mode rows compare against.
      mine.serving = {0, 0};
      mine.used_count = c.this_used;
      mine.ul_user_power = c.this_powers;
      other.used_count = c.other_used;
      other.total_ul_power = c.other_total;
      other.max_ul_power = c.other_max;
      EXPECT_EQ(mine.better_than(other, recompute_first), c.expected);
      // The other record's sums are taken as they stand.
      EXPECT_EQ(other.total_ul_power, c.other_total);
      // Without recomputing first, unequal counts leave this record's sums untouched.
      const bool summed = recompute_first || c.this_used == c.other_used;
      EXPECT_EQ(mine.total_ul_power, summed ? c.this_powers[0] + c.this_powers[1] : 0.0);
    }
  }
}

TEST(Assignment, ObjectiveIsARatioCappedAtOne) {
  Rfn_LinkData store;
  fill_plain_store(store, 1, 2);  // maximum powers 0.125 W each, sum 0.25 W
  // These overrides give the two users different maxima, so mode 1 divides each power by its own
  // limit: 0.0625 / 0.125 = 0.5 beats 0.03125 / 0.25 = 0.125.
  store.rx_max_power = {0.125, 0.25};
  store.rx_max_power_sum = 0.375;
  Rfn_Assignment record(&store, 0, candidates_numbered({0}));
  record.serving = {0, 0};
  record.ul_user_power = {0.375, 0.375};
  EXPECT_EQ(record.objective(), 1.0);  // twice the sum: capped
  record.ul_user_power = {0.0625, 0.03125};
  // 0.0625 + 0.03125 = 0.09375 over the 0.375 sum gives 0.25, under the cap.
  EXPECT_EQ(record.objective(), 0.09375 / 0.375);
  record.objective_mode = 1;  // largest power relative to each user's own maximum
  EXPECT_EQ(record.objective(), 0.5);
  record.objective_mode = 2;
  EXPECT_EQ(record.objective(), 0.0);
}

TEST(Assignment, ExtremesWalkTheWholeVector) {
  EXPECT_EQ(Rfn_Assignment::max_of({3.0, 7.0, -1.0, 7.0}), 7.0);
  EXPECT_EQ(Rfn_Assignment::min_of({3.0, 7.0, -1.0, 7.0}), -1.0);
  EXPECT_EQ(Rfn_Assignment::max_of({-2.0}), -2.0);
  // An empty vector yields 0.0 here, unlike the -DBL_MAX left by update_sums with no users.
  EXPECT_EQ(Rfn_Assignment::min_of({}), 0.0);
}

TEST(Assignment, CopyKeepsStoreAndSizesAndRefusesOtherSizes) {
  Rfn_LinkData store;
  fill_plain_store(store, 2, 1);
  Rfn_Assignment a(&store, 0, candidates_numbered({0, 1})), b(&store, 1, candidates_numbered({0, 1}));
  b.set_used(std::vector<int>{1});
  b.serving = {0};
  b.ul_user_power = {0.5};
  b.update_sums();
  a = b;
  EXPECT_EQ(a.used, b.used);
  EXPECT_EQ(a.used_count, 1);
  // Assignment takes the objective mode along with the flags and sums, but the record keeps
  // pointing at the same store.
  EXPECT_EQ(a.objective_mode, 1);
  EXPECT_EQ(a.total_ul_power, 0.5);
  EXPECT_EQ(a.store(), &store);
  a = a;
  EXPECT_EQ(a.used_count, 1);
  Rfn_Assignment three(&store, 0, candidates_numbered({0, 1, 2}));
  // Records over different candidate counts cannot be assigned; the process dies rather than
  // resizing.
  EXPECT_DEATH(three = a, "");
}

TEST(Assignment, PowerControlOnARecordWithAFixedStationFirst) {
  // Candidates numbered 1, 0 (station 1 fixed, so first); each user is close to one station.
  Rfn_LinkData store;
  fill_plain_store(store, 2, 2);
  store.validate = true;
  // Row 0 belongs to candidate 0, station 1, so each user has one strong link: user 0 to candidate
  // 0, user 1 to candidate 1.
  set_gains(store, {{2e-9, 1e-11}, {1e-11, 3e-9}});
  Rfn_Assignment record(&store, 0, candidates_numbered({1, 0}));
  record.best_server();
  // The true argument runs the downlink check, which store.validate also enables; update_sums must
  // follow so the station sums reflect the powers just assigned.
  ASSERT_TRUE(store.assign_power(record, true));
  record.update_sums();
  EXPECT_EQ(record.serving, (std::vector<int>{0, 1}));
  EXPECT_EQ(record.used_station, (std::vector<int>{1, 0}));
  // User 0 is served by candidate 0, station 1: its power is station 1's sum.
  EXPECT_EQ(record.ul_station_sum[1], record.ul_user_power[0]);
  EXPECT_EQ(record.ul_station_sum[0], record.ul_user_power[1]);
  // Station powers are indexed by station number, and each exceeds the 2.0 pilot that
  // fill_plain_store sets because it also carries its user's traffic.
  EXPECT_GT(record.dl_station_power[1], 2.0);  // at least the pilot
  EXPECT_GT(record.dl_station_power[0], 2.0);
}
