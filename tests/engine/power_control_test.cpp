#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "engine_fixtures.h"
#include "engine/assignment.h"
#include "engine/power_control.h"
#include "kit/display.h"

namespace {

// The power control written plainly from its formulas: the used rows copied out, every quotient
// and every dot product computed where the formula names it. The store's version must give the
// same bits.
struct plain_result {
  bool ok = false;
  std::vector<double> p;
  std::vector<int> serving;
};

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

plain_result plain_power_control(const Rfn_LinkData& s, const std::vector<int>& used,
                                 std::vector<int> serving) {
  const int n = s.rx_count;
  std::vector<std::vector<double>> Gr;
  std::vector<double> Nr;
  for (int i = 0; i < s.tx_count; ++i) {
    if (used[i] != 1) continue;
    Gr.emplace_back(s.gain.row(i), s.gain.row(i) + n);
    Nr.push_back(s.tx_noise[i]);
  }
  const int m = static_cast<int>(Gr.size());
  const bool seeded = s.variant == 0 || s.variant == 2;
  std::vector<double> p(n), q(n), v(n);
  std::vector<int> best(n, -1);
  if (seeded) {
    for (int j = n - 1; j >= 0; --j) {
      p[j] = DBL_MAX;
      for (int k = m - 1; k >= 0; --k) {
        const double c = (s.ul_target[j] / Gr[k][j]) * Nr[k];
        if (c < p[j]) p[j] = c;
      }
    }
  } else {
    p = s.rx_max_power;
  }
  for (unsigned it = 0;;) {
    if (it >= s.max_iterations) return {false, p, serving};
    ++it;
    q = p;
    if (s.variant <= 1) {
      p.assign(n, DBL_MAX);
      for (int k = m - 1; k >= 0; --k) {
        const double I = dot(Gr[k], q);
        for (int j = n - 1; j >= 0; --j) {
          const double c = ((I - q[j] * Gr[k][j]) * s.rx_activity[j] + Nr[k]) *
                           (s.ul_target[j] / Gr[k][j]);
          if (c < p[j]) {
            p[j] = c;
            best[j] = k;
          }
        }
      }
    } else {
      v = q;
      p.assign(n, DBL_MAX);
      for (int j = n - 1; j >= 0; --j) {
        for (int k = m - 1; k >= 0; --k) {
          const double I = dot(Gr[k], v);
          const double c = ((I - v[j] * Gr[k][j]) * s.rx_activity[j] + Nr[k]) *
                           (s.ul_target[j] / Gr[k][j]);
          if (c < p[j]) {
            p[j] = c;
            best[j] = k;
          }
        }
        v[j] = p[j];
      }
    }
    if (exceeds_limit(p, s.rx_max_power)) {
      if (seeded) return {false, p, serving};
      continue;
    }
    if (max_power_ratio(p, q) < s.tolerance) return {true, p, best};
  }
}

// A store whose users have plain values and random gains over six decades.
void fill_random_store(Rfn_LinkData& store, int nTx, int nRx, unsigned seed) {
  fill_plain_store(store, nTx, nRx);
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> decades(7.0, 13.0), activity(0.3, 1.0);
  std::vector<std::vector<double>> rows(nTx, std::vector<double>(nRx));
  for (auto& row : rows)
    for (double& g : row) g = std::pow(10.0, -decades(random));
  for (double& a : store.rx_activity) a = activity(random);
  set_gains(store, rows);
  store.tolerance = std::pow(10.0, 0.0001 / 10.0);
}

}  // namespace

// Runs the comparison once at every vector width the processor offers, down to plain code, so
// that each path of the requirement pass is held to the same bits.
class PowerControlAtWidth : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    restore_ = power_control_vector_bits();
    if (set_power_control_vector_bits(GetParam()) != GetParam())
      GTEST_SKIP() << "the processor has no " << GetParam() << "-bit vectors";
  }
  void TearDown() override { set_power_control_vector_bits(restore_); }
  int restore_ = 0;
};

INSTANTIATE_TEST_SUITE_P(VectorWidths, PowerControlAtWidth, testing::Values(512, 256, 128, 0));

TEST_P(PowerControlAtWidth, EqualsThePlainFormulasBitForBit) {
  for (int variant = 0; variant < 4; ++variant) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(testing::Message() << "variant " << variant << " seed " << seed);
      Rfn_LinkData store;
      fill_random_store(store, 7, 23, seed);
      store.variant = variant;
      // Some seeds give one user a maximum it cannot meet, so that the runs fail.
      if (seed % 3 == 0) store.rx_max_power[5] = 1e-9;
      // Some seeds leave out candidates, so that reduced and candidate indices differ.
      power_control_arrays arrays(store);
      if (seed % 2 == 0) arrays.used = {1, 0, 1, 1, 0, 1, 1};
      const plain_result expected = plain_power_control(store, arrays.used, arrays.serving);
      const bool ok = arrays.run(store, false);
      EXPECT_EQ(ok, expected.ok);
      EXPECT_EQ(arrays.ul_user, expected.p);
      EXPECT_EQ(arrays.serving, expected.serving);
    }
  }
  // Thousands of users: the Jacobi pass takes them in blocks.
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(testing::Message() << "variant " << variant << ", 2500 users");
    Rfn_LinkData store;
    fill_random_store(store, 11, 2500, 7);
    store.ul_target.assign(2500, 2e-5);  // a load the stations can carry
    store.prepare_ratios();
    store.variant = variant;
    power_control_arrays arrays(store);
    arrays.used = {1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1};
    const plain_result expected = plain_power_control(store, arrays.used, arrays.serving);
    EXPECT_TRUE(expected.ok);
    EXPECT_EQ(arrays.run(store, false), expected.ok);
    EXPECT_EQ(arrays.ul_user, expected.p);
    EXPECT_EQ(arrays.serving, expected.serving);
  }
  // Dozens of candidates: the Jacobi pass takes them in groups, the last one partly filled (all
  // 37 used, or 29 with every fourth left out).
  for (int variant = 0; variant < 2; ++variant) {
    for (bool thinned : {false, true}) {
      SCOPED_TRACE(testing::Message() << "variant " << variant << ", 37 candidates, thinned "
                                      << thinned);
      Rfn_LinkData store;
      fill_random_store(store, 37, 300, 11);
      store.ul_target.assign(300, 2e-5);
      store.prepare_ratios();
      store.variant = variant;
      power_control_arrays arrays(store);
      if (thinned)
        for (int i = 3; i < 37; i += 4) arrays.used[i] = 0;
      const plain_result expected = plain_power_control(store, arrays.used, arrays.serving);
      EXPECT_TRUE(expected.ok);
      EXPECT_EQ(arrays.run(store, false), expected.ok);
      EXPECT_EQ(arrays.ul_user, expected.p);
      EXPECT_EQ(arrays.serving, expected.serving);
    }
  }
}

TEST_P(PowerControlAtWidth, SharedAmongThreadsEqualsThePlainFormulasBitForBit) {
  // Every iteration shared among 1, 2, 3 and 8 threads: dot products by groups of candidates,
  // requirements by user ranges (several blocks per range, ranges not multiples of the block);
  // 9000 users are enough for the rows to be fetched ahead. The Gauss-Seidel variants (2, 3)
  // above the same threshold stay serial; their plain form costs users squared per iteration,
  // so they run on the smaller shapes.
  struct shape {
    int stations, users;
    bool thinned;
    int variants;
  };
  for (const shape& c : {shape{37, 2500, true, 2}, shape{20, 4100, false, 2}, shape{18, 9000, true, 2},
                         shape{37, 300, true, 4}, shape{7, 23, false, 4}}) {
    Rfn_LinkData store;
    fill_random_store(store, c.stations, c.users, 5);
    store.ul_target.assign(c.users, 2e-5);
    store.prepare_ratios();
    store.parallel_power_control_links = 0.0;
    for (int variant = 0; variant < c.variants; ++variant) {
      store.variant = variant;
      power_control_arrays plain_arrays(store);
      if (c.thinned)
        for (int i = 3; i < c.stations; i += 4) plain_arrays.used[i] = 0;
      const plain_result expected = plain_power_control(store, plain_arrays.used, plain_arrays.serving);
      EXPECT_TRUE(expected.ok);
      for (unsigned threads : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(testing::Message() << c.stations << " x " << c.users << ", variant " << variant
                                        << ", " << threads << " threads");
        store.worker_threads = threads;
        power_control_arrays arrays(store);
        arrays.used = plain_arrays.used;
        EXPECT_EQ(arrays.run(store, false), expected.ok);
        EXPECT_EQ(arrays.ul_user, expected.p);
        EXPECT_EQ(arrays.serving, expected.serving);
      }
    }
  }
}

TEST(PowerControl, OneStationOneUserSettlesAtTheNoiseLimitedPower) {
  // Seeded variants converge after one iteration (the ratio is exactly 1); the variants that
  // start from the maximum need one more.
  const int expected_iterations[4] = {1, 2, 1, 2};
  for (int variant = 0; variant < 4; ++variant) {
    SCOPED_TRACE(variant);
    Rfn_LinkData store;
    fill_plain_store(store, 1, 1);
    set_gains(store, {{1e-9}});
    store.tx_noise[0] = 4e-14;
    store.variant = variant;
    power_control_arrays arrays(store);
    arrays.serving = {7};
    arrays.number = {0};
    Rfn_Statistic statistic;
    ASSERT_TRUE(arrays.run(store, false, &statistic));
    EXPECT_EQ(arrays.ul_user[0], (0.05 / 1e-9) * 4e-14);
    EXPECT_EQ(arrays.serving[0], 0);
    EXPECT_EQ(statistic.count, 1.0);
    EXPECT_EQ(statistic.sum, expected_iterations[variant]);
  }
}

TEST(PowerControl, TwoCellsReachTheirCoupledFixedPoint) {
  // User 0 is served by station 0, user 1 by station 1; each hears the other:
  //   p0 = (p1 * G01 * a0 + N0) * ul / G00,  p1 = (p0 * G10 * a1 + N1) * ul / G11.
  const double G00 = 2e-9, G01 = 2e-10, G10 = 3e-10, G11 = 1e-9;
  const double a0 = 0.66, a1 = 0.5, N0 = 1e-13, N1 = 2e-13, ul = 0.05;
  const double c01 = G01 * a0 * ul / G00, b0 = N0 * ul / G00;
  const double c10 = G10 * a1 * ul / G11, b1 = N1 * ul / G11;
  const double p0 = (b0 + c01 * b1) / (1.0 - c01 * c10);
  const double p1 = (b1 + c10 * b0) / (1.0 - c01 * c10);
  for (int variant = 0; variant < 4; ++variant) {
    SCOPED_TRACE(variant);
    Rfn_LinkData store;
    fill_plain_store(store, 2, 2);
    store.rx_activity = {a0, a1};
    store.tx_noise = {N0, N1};
    set_gains(store, {{G00, G01}, {G10, G11}});
    store.tolerance = 1.0 + 1e-13;
    store.max_iterations = 200;
    store.variant = variant;
    power_control_arrays arrays(store);
    ASSERT_TRUE(arrays.run(store, false));
    EXPECT_EQ(arrays.serving, (std::vector<int>{0, 1}));
    EXPECT_NEAR(arrays.ul_user[0], p0, p0 * 1e-12);
    EXPECT_NEAR(arrays.ul_user[1], p1, p1 * 1e-12);
  }
}

TEST_P(PowerControlAtWidth, EqualRequirementsGoToTheHigherReducedIndexEqualGainsStartAtTheLower) {
  // Candidates 0, 2 and 3 are identical for every user; candidate 1 is weak and left unused.
  // 41 users (32 + 8 + 1) fill whole vectors and a remainder at every width, the 512-bit pass's
  // block of 32 users included.
  constexpr int users = 41;
  Rfn_LinkData store;
  fill_plain_store(store, 4, users);
  store.ul_target.assign(users, 0.005);  // a load one station carries: every user ends there
  const std::vector<double> strong(users, 1e-9), weak(users, 1e-12);
  set_gains(store, {strong, weak, strong, strong});
  power_control_arrays arrays(store);
  arrays.number = {5, 6, 7, 8};
  std::vector<int> start(users, -2);
  store.best_server(start);
  EXPECT_EQ(start, std::vector<int>(users, 0));
  arrays.used = {1, 0, 1, 0};
  for (int variant = 0; variant < 4; ++variant) {
    SCOPED_TRACE(variant);
    store.variant = variant;
    arrays.serving.assign(users, -2);
    ASSERT_TRUE(arrays.run(store, false));
    EXPECT_EQ(arrays.serving, std::vector<int>(users, 1));  // reduced index of candidate 2
    EXPECT_EQ(arrays.nu[0], 5);
    EXPECT_EQ(arrays.nu[1], 7);
  }
}

TEST(PowerControl, EndsWithoutResultAtTheIterationLimit) {
  struct limit_case {
    int variant;
    unsigned max_iterations;
    double tolerance;
  };
  // A limit of 0 runs nothing; a tolerance of exactly 1 never converges.
  const limit_case cases[] = {{0, 0, 1.01}, {1, 0, 1.01}, {0, 5, 1.0}, {2, 5, 1.0}, {3, 5, 1.0}};
  for (const limit_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.variant << " " << c.max_iterations);
    Rfn_LinkData store;
    fill_plain_store(store, 1, 2);
    set_gains(store, {{1e-9, 2e-9}});
    store.variant = c.variant;
    store.max_iterations = c.max_iterations;
    store.tolerance = c.tolerance;
    power_control_arrays arrays(store);
    arrays.serving = {3, 4};
    EXPECT_FALSE(arrays.run(store, false));
    EXPECT_EQ(arrays.serving, (std::vector<int>{3, 4}));
    if (c.max_iterations == 0) {
      // The start values stay.
      const bool seeded = c.variant % 2 == 0;
      EXPECT_EQ(arrays.ul_user[0], seeded ? (0.05 / 1e-9) * 1e-13 : 0.125);
      EXPECT_EQ(arrays.ul_user[1], seeded ? (0.05 / 2e-9) * 1e-13 : 0.125);
    }
  }
}

TEST(PowerControl, UserAboveItsMaximumFailsSeededRunsAtOnceMaximumStartsGoOn) {
  // User 0 hears station 0 weakly and user 1 strongly (coupling 5), while user 1 barely hears
  // user 0. From the maximum powers the first iteration puts user 0 far above its maximum, yet
  // the powers settle well below it.
  Rfn_LinkData store;
  fill_plain_store(store, 2, 2);
  set_gains(store, {{1e-10, 1e-8}, {1e-14, 1e-6}});
  for (int variant : {1, 3}) {
    SCOPED_TRACE(variant);
    store.variant = variant;
    power_control_arrays arrays(store);
    Rfn_Statistic statistic;
    EXPECT_TRUE(arrays.run(store, false, &statistic));
    EXPECT_GE(statistic.sum, 2.0);
    EXPECT_LT(arrays.ul_user[0], 1e-4);
  }
  // A user that needs more than its maximum whatever the others do.
  store.rx_max_power[1] = 1e-12;
  for (int variant = 0; variant < 4; ++variant) {
    SCOPED_TRACE(variant);
    store.variant = variant;
    power_control_arrays arrays(store);
    EXPECT_FALSE(arrays.run(store, false));
    EXPECT_GT(arrays.ul_user[1], 1e-12);
  }
}

TEST(PowerControl, DegenerateCallsEndSoundly) {
  {  // No candidates: no start station, no power control.
    Rfn_LinkData store;
    fill_plain_store(store, 0, 2);
    std::vector<int> serving{4, 4};
    store.best_server(serving);
    EXPECT_EQ(serving, (std::vector<int>{-1, -1}));
    power_control_arrays arrays(store);
    EXPECT_FALSE(arrays.run(store, true));
  }
  {  // Candidates, none used.
    Rfn_LinkData store;
    fill_plain_store(store, 2, 1);
    set_gains(store, {{1e-9}, {1e-9}});
    power_control_arrays arrays(store);
    arrays.used = {0, 0};
    EXPECT_FALSE(arrays.run(store, false));
  }
  {  // No users: converged at once; the down-link check has no serving station and passes.
    Rfn_LinkData store;
    fill_plain_store(store, 2, 0);
    store.validate = true;
    power_control_arrays arrays(store);
    arrays.dl_station = {7.0, 7.0};
    EXPECT_TRUE(arrays.run(store, true));
    EXPECT_EQ(arrays.dl_station, (std::vector<double>{0.0, 0.0}));
  }
  {  // A gain of 0 makes the user's requirement infinite: it keeps the largest double and fails.
    Rfn_LinkData store;
    fill_plain_store(store, 1, 1);
    set_gains(store, {{0.0}});
    power_control_arrays arrays(store);
    EXPECT_FALSE(arrays.run(store, false));
    EXPECT_EQ(arrays.ul_user[0], DBL_MAX);
  }
  {  // Unknown variant; arrays of the wrong size.
    Rfn_LinkData store;
    fill_plain_store(store, 1, 1);
    set_gains(store, {{1e-9}});
    store.variant = 4;
    power_control_arrays arrays(store);
    EXPECT_FALSE(arrays.run(store, false));
    store.variant = 0;
    arrays.ul_user.resize(3);
    EXPECT_FALSE(arrays.run(store, false));
  }
}

// Counts the display serving on the test's thread while the fixture lives.
class PowerControlServing : public testing::Test {
 protected:
  void SetUp() override {
    served = 0;
    kit::install_display_server(&count_serving);
  }
  void TearDown() override { kit::install_display_server(nullptr); }
  static void count_serving() { ++served; }
  static inline int served = 0;
};

TEST_F(PowerControlServing, ServesTheDisplayEveryIterationAndBeforeTheDownlinkCheck) {
  struct serving_case {
    bool downlink;
    unsigned threads;  // above 1: every iteration shared among the worker team
  };
  for (const serving_case c : {serving_case{false, 1}, serving_case{true, 1}, serving_case{true, 3}}) {
    SCOPED_TRACE(testing::Message() << (c.downlink ? "with" : "without") << " the down-link check, "
                                    << c.threads << " threads");
    Rfn_LinkData store;
    fill_random_store(store, 12, 300, 5);
    store.ul_target.assign(300, 2e-5);
    store.prepare_ratios();
    store.validate = true;
    store.worker_threads = c.threads;
    if (c.threads > 1) store.parallel_power_control_links = 0.0;
    power_control_arrays arrays(store);
    Rfn_Statistic statistic;
    served = 0;
    (void)arrays.run(store, c.downlink, &statistic);
    ASSERT_EQ(statistic.count, 1.0) << "the powers converged";
    ASSERT_GE(statistic.sum, 2.0);
    EXPECT_GE(served, statistic.sum + (c.downlink ? 1 : 0));
  }
}

TEST(PowerControl, StatisticAndRatioHelpers) {
  Rfn_Statistic s;
  for (double x : {3.0, 1.0, 2.0}) s.add(x);
  EXPECT_EQ(s.count, 3.0);
  EXPECT_EQ(s.sum, 6.0);
  EXPECT_EQ(s.sum_of_squares, 14.0);
  EXPECT_EQ(s.minimum, 1.0);
  EXPECT_EQ(s.maximum, 3.0);
  EXPECT_EQ(max_power_ratio({1.0, 4.0, 2.0}, {2.0, 2.0, 2.0}), 2.0);
  EXPECT_TRUE(exceeds_limit({1.0, 3.0}, {2.0, 2.0}));
  EXPECT_FALSE(exceeds_limit({2.0, 2.0}, {2.0, 2.0}));
}
