#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kit/linear_solve.h"

#include "engine_fixtures.h"

namespace {

// Down-link check inputs: serving and nu over all candidates used.
struct downlink_call {
  std::vector<double> dl_user, dl_station;
  std::vector<int> serving, used, nu;
  bool run(Rfn_LinkData& store, bool asked = true) {
    return store.validate_downlink(dl_user, dl_station, serving, used, nu, asked);
  }
};

}  // namespace

TEST(DownlinkCheck, PassesUntouchedWhenNotAskedOrSwitchedOff) {
  Rfn_LinkData store;
  fill_plain_store(store, 1, 1);
  set_gains(store, {{1e-9}});
  for (bool asked : {false, true}) {
    store.validate = asked ? false : true;
    downlink_call call{{-7.0}, {-7.0}, {0}, {1}, {0}};
    EXPECT_TRUE(call.run(store, asked));
    EXPECT_EQ(call.dl_user[0], -7.0);
    EXPECT_EQ(call.dl_station[0], -7.0);
  }
}

TEST(DownlinkCheck, OneStationMeetsItsClosedForm) {
  // P = pilot + f * (N + alpha * g * P), so P = (pilot + f * N) / (1 - f * alpha * g).
  Rfn_LinkData store;
  fill_plain_store(store, 1, 1);
  store.validate = true;
  const double g = 1e-9, N = 1e-13, alpha = 0.4;
  set_gains(store, {{g}});
  const double f = store.downlink_factor(0, 0) / g;
  const double P = (2.0 + f * N) / (1.0 - f * alpha * g);
  downlink_call call{{-7.0}, {-7.0}, {0}, {1}, {0}};
  ASSERT_TRUE(call.run(store));
  EXPECT_NEAR(call.dl_station[0], P, P * 1e-14);
  EXPECT_NEAR(call.dl_user[0], f * (N + alpha * g * P), 1e-16);
}

TEST(DownlinkCheck, TwoServingStationsMeetTheHandSolvedSystem) {
  // Candidates numbered 2, 0, 1 (a fixed station first). User 0 is served by candidate 0
  // (station 2), user 1 by candidate 2 (station 1); candidate 1 (station 0) serves nobody.
  Rfn_LinkData store;
  fill_plain_store(store, 3, 2);
  store.validate = true;
  store.rx_noise = {1e-13, 2e-13};
  store.tx_pilot_power = {2.0, 3.0, 1.5};
  store.tx_orthogonality = {0.4, 0.5, 0.3};
  const double gA0 = 1e-9, gA1 = 4e-10, gB0 = 2e-10, gB1 = 8e-10;
  set_gains(store, {{gA0, gA1}, {5e-10, 5e-10}, {gB0, gB1}});
  const double f0 = store.downlink_factor(0, 0) / gA0, f1 = store.downlink_factor(2, 1) / gB1;
  //   P_A = 2   + f0 * (N0 + 0.4 * gA0 * P_A + gB0 * P_B)
  //   P_B = 1.5 + f1 * (N1 + gA1 * P_A + 0.3 * gB1 * P_B)
  const double a11 = 1.0 - f0 * 0.4 * gA0, a12 = -f0 * gB0, c1 = 2.0 + f0 * 1e-13;
  const double a21 = -f1 * gA1, a22 = 1.0 - f1 * 0.3 * gB1, c2 = 1.5 + f1 * 2e-13;
  const double det = a11 * a22 - a12 * a21;
  const double PA = (c1 * a22 - a12 * c2) / det, PB = (a11 * c2 - a21 * c1) / det;
  downlink_call call{{-7.0, -7.0}, {-7.0, -7.0, -7.0}, {0, 2}, {1, 1, 1}, {2, 0, 1}};
  ASSERT_TRUE(call.run(store));
  EXPECT_EQ(call.dl_station[0], 0.0);
  EXPECT_NEAR(call.dl_station[2], PA, PA * 1e-13);
  EXPECT_NEAR(call.dl_station[1], PB, PB * 1e-13);
  EXPECT_NEAR(call.dl_user[0], f0 * (1e-13 + 0.4 * gA0 * PA + gB0 * PB), 1e-15);
  EXPECT_NEAR(call.dl_user[1], f1 * (2e-13 + gA1 * PA + 0.3 * gB1 * PB), 1e-15);

  // Unused candidates neither serve nor interfere: leaving candidate 1 out changes nothing but
  // the reduced indices.
  downlink_call reduced{{-7.0, -7.0}, {-7.0, -7.0, -7.0}, {0, 1}, {1, 0, 1}, {2, 1, 9}};
  ASSERT_TRUE(reduced.run(store));
  EXPECT_EQ(reduced.dl_station, call.dl_station);
  EXPECT_EQ(reduced.dl_user, call.dl_user);
}

TEST(DownlinkCheck, LimitsAreStrictAndFailuresWriteOnlyWhatTheyReached) {
  Rfn_LinkData store;
  fill_plain_store(store, 2, 2);
  store.validate = true;
  set_gains(store, {{1e-9, 3e-10}, {2e-10, 9e-10}});
  downlink_call first{{0.0, 0.0}, {0.0, 0.0}, {0, 1}, {1, 1}, {0, 1}};
  ASSERT_TRUE(first.run(store));

  // A user exactly at its station's channel limit passes.
  store.tx_max_channel_power[1] = first.dl_user[1];
  downlink_call on_limit{{-7.0, -7.0}, {-7.0, -7.0}, {0, 1}, {1, 1}, {0, 1}};
  EXPECT_TRUE(on_limit.run(store));

  // Just above it: every user's power is written, the station totals are not.
  store.tx_max_channel_power[1] = std::nextafter(first.dl_user[1], 0.0);
  downlink_call over_channel{{-7.0, -7.0}, {-7.0, -7.0}, {0, 1}, {1, 1}, {0, 1}};
  EXPECT_FALSE(over_channel.run(store));
  EXPECT_EQ(over_channel.dl_user, first.dl_user);
  EXPECT_EQ(over_channel.dl_station, (std::vector<double>{-7.0, -7.0}));

  // A station total above its maximum power fails before any user is written, though every
  // user is within its channel limit.
  store.tx_max_channel_power[1] = 2.0;
  store.tx_max_power[0] = first.dl_station[0] * 0.999;
  downlink_call over_total{{-7.0, -7.0}, {-7.0, -7.0}, {0, 1}, {1, 1}, {0, 1}};
  EXPECT_FALSE(over_total.run(store));
  EXPECT_EQ(over_total.dl_user, (std::vector<double>{-7.0, -7.0}));
  EXPECT_EQ(over_total.dl_station, (std::vector<double>{-7.0, -7.0}));
}

TEST(DownlinkCheck, SingularOrNegativeSystemFailsWithoutWriting) {
  // One station, g = 1, alpha = 0.5: the system is 1 - F * 0.5 with F = dl / (0.5 * dl + 1).
  // dl = 2^54 rounds 0.5 * dl + 1 to 2^53, so F = 2 and the system is singular; dl = 4e12 leaves
  // a pivot of about 5e-13 (below 1e-12, counted as singular though the limits would take its
  // huge solution); dl = -4 gives F = 4 and a negative solution.
  for (double dl : {18014398509481984.0, 4e12, -4.0}) {
    SCOPED_TRACE(dl);
    Rfn_LinkData store;
    fill_plain_store(store, 1, 1);
    store.validate = true;
    store.tx_max_power[0] = 1e300;
    store.tx_max_channel_power[0] = 1e300;
    store.tx_orthogonality[0] = 0.5;
    store.dl_target[0] = dl;
    set_gains(store, {{1.0}});
    downlink_call call{{-7.0}, {-7.0}, {0}, {1}, {0}};
    EXPECT_FALSE(call.run(store));
    EXPECT_EQ(call.dl_user[0], -7.0);
    EXPECT_EQ(call.dl_station[0], -7.0);
  }
}

TEST(DownlinkCheck, UserWithoutAUsedServingStationFails) {
  Rfn_LinkData store;
  fill_plain_store(store, 2, 1);
  store.validate = true;
  set_gains(store, {{1e-9}, {1e-9}});
  downlink_call call{{-7.0}, {-7.0, -7.0}, {1}, {1, 0}, {0, 1}};
  EXPECT_FALSE(call.run(store));
  EXPECT_EQ(call.dl_user[0], -7.0);
}

namespace {

// The check written plainly, user by user, as the formulas read.
bool plain_downlink(const Rfn_LinkData& s, const std::vector<int>& serving,
                    const std::vector<int>& used, const std::vector<int>& nu,
                    std::vector<double>& dl_user, std::vector<double>& dl_station) {
  std::vector<int> rows;
  for (int i = 0; i < s.tx_count; ++i)
    if (used[i] == 1) rows.push_back(i);
  std::vector<int> dense(rows.size(), -1), L;
  for (int j = 0; j < s.rx_count; ++j) dense[serving[j]] = 0;
  // The serving stations in ascending station number.
  for (int number = 0; number < s.tx_count; ++number)
    for (size_t k = 0; k < rows.size(); ++k)
      if (dense[k] == 0 && nu[k] == number) {
        dense[k] = static_cast<int>(L.size());
        L.push_back(static_cast<int>(k));
      }
  const int K = static_cast<int>(L.size());
  std::vector<double> A(K * K, 0.0), c(K), P;
  for (int d = 0; d < K; ++d) {
    A[d * K + d] = 1.0;
    c[d] = s.tx_pilot_power[rows[L[d]]];
  }
  for (int j = s.rx_count - 1; j >= 0; --j) {
    const int sj = serving[j], d = dense[sj];
    const double f = s.downlink_factor(rows[sj], j) / s.gain(rows[sj], j);
    c[d] += f * s.rx_noise[j];
    for (int e = K - 1; e >= 0; --e) {
      const double w = L[e] == sj ? s.tx_orthogonality[rows[sj]] : 1.0;
      A[d * K + e] -= s.gain(rows[L[e]], j) * w * f;
    }
  }
  if (!kit::solve_linear(K, A, c, P)) return false;
  std::vector<double> station(s.tx_count, 0.0);
  for (int d = 0; d < K; ++d) {
    if (P[d] < 0.0) return false;
    station[nu[L[d]]] = P[d];
    if (P[d] > s.tx_max_power[rows[L[d]]]) return false;
  }
  int over = 0;
  for (int j = s.rx_count - 1; j >= 0; --j) {
    const int sj = serving[j];
    double sum = 0.0;
    for (int d = 0; d < K; ++d) {
      const double w = L[d] == sj ? s.tx_orthogonality[rows[sj]] : 1.0;
      sum += s.gain(rows[L[d]], j) * w * P[d];
    }
    dl_user[j] = s.downlink_factor(rows[sj], j) / s.gain(rows[sj], j) * (s.rx_noise[j] + sum);
    if (dl_user[j] > s.tx_max_channel_power[rows[sj]]) ++over;
  }
  if (over) return false;
  dl_station = station;
  return true;
}

}  // namespace

TEST(DownlinkCheck, EqualsThePlainFormulasBitForBit) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    Rfn_LinkData store;
    fill_plain_store(store, 6, 30);
    store.validate = true;
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> decades(seed <= 2 ? 9.5 : 8.0, seed <= 2 ? 10.5 : 12.0);
    std::uniform_real_distribution<double> alpha(0.1, 0.9);
    std::vector<std::vector<double>> rows(6, std::vector<double>(30));
    for (auto& row : rows)
      for (double& g : row) g = std::pow(10.0, -decades(random));
    for (double& a : store.tx_orthogonality) a = alpha(random);
    if (seed <= 2) {  // gains within a decade, light load, generous limits: the check passes
      store.dl_target.assign(30, 0.002);
      store.tx_max_channel_power.assign(6, 1e3);
    }
    set_gains(store, rows);
    // Candidate 3 unused; users spread over the others, candidate 4 (reduced 3) serving nobody.
    const std::vector<int> used{1, 1, 1, 0, 1, 1}, nu{5, 3, 0, 2, 1, 4};
    std::vector<int> serving(30);
    for (int j = 0; j < 30; ++j) serving[j] = std::vector<int>{0, 1, 2, 4}[(j * 7 + seed) % 4];
    std::vector<double> dl_user(30, -7.0), dl_station(6, -7.0);
    std::vector<double> plain_user(30, -7.0), plain_station(6, -7.0);
    const bool expected = plain_downlink(store, serving, used, nu, plain_user, plain_station);
    EXPECT_EQ(expected, seed <= 2);
    EXPECT_EQ(store.validate_downlink(dl_user, dl_station, serving, used, nu, true), expected);
    EXPECT_EQ(dl_user, plain_user);
    EXPECT_EQ(dl_station, plain_station);
  }
}
