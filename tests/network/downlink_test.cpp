#include <gtest/gtest.h>

#include <cmath>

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
  // One station, g = 1, alpha = 0.5: the system is 1 - F * 0.5, singular for F = 2 and with a
  // negative solution for F = 4.
  for (double F : {2.0, 4.0}) {
    SCOPED_TRACE(F);
    Rfn_LinkData store;
    fill_plain_store(store, 1, 1);
    store.validate = true;
    store.tx_orthogonality[0] = 0.5;
    set_gains(store, {{1.0}});
    store.downlink_factor(0, 0) = F;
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
