#include "propagation/simple_models.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Rfn_Tx station_at(double x, double y, double z, double gain) {
  Rfn_Tx tx;
  tx.position = {x, y, z};
  tx.gain = gain;
  return tx;
}

Rfn_Rx user_at(double x, double y, double z, double gain) {
  Rfn_Rx rx;
  rx.position = {x, y, z};
  rx.gain = gain;
  return rx;
}

TEST(SimpleModel, LogDistanceLossWithAntennaGains) {
  Rfn_Motorola model(32.2, 35.1);
  // d = 10 m in 3-D (6-8 planar, height difference 0): L = 32.2 + 35.1 = 67.3 dB.
  const double g = model.gain(station_at(0, 0, 1.5, 1.0), user_at(6, 8, 1.5, 1.0));
  EXPECT_NEAR(g, std::pow(10.0, -6.73), 1e-14 * std::pow(10.0, -6.73));
  // The 3-D distance counts the height difference: planar 6, heights 8 apart.
  EXPECT_EQ(model.gain(station_at(0, 0, 9.5, 1.0), user_at(6, 0, 1.5, 1.0)), g);
  // Antenna gains of 9 dB and -3 dB add 6 dB.
  const double with_gains =
      model.gain(station_at(0, 0, 1.5, std::pow(10.0, 0.9)), user_at(6, 8, 1.5, std::pow(10.0, -0.3)));
  EXPECT_NEAR(10.0 * std::log10(with_gains / g), 6.0, 1e-12);
  // The exponent is taken times 0.1; divided by 10 it would give 7.4131024130091617e-07.
  EXPECT_DOUBLE_EQ(with_gains, 7.4131024130091469e-07);
  EXPECT_TRUE(model.text().empty());
}

TEST(SimpleModel, DistancesBelowOneMetreCountAsOneMetre) {
  Rfn_Motorola model(32.2, 35.1);
  const double at_one_metre = model.gain(station_at(0, 0, 2.5, 1.0), user_at(0, 0, 1.5, 1.0));
  EXPECT_NEAR(at_one_metre, std::pow(10.0, -3.22), 1e-15);
  EXPECT_EQ(model.gain(station_at(5, 5, 1.5, 1.0), user_at(5, 5, 1.5, 1.0)), at_one_metre);
  EXPECT_EQ(model.gain(station_at(5, 5, 1.5, 1.0), user_at(5.3, 5, 1.5, 1.0)), at_one_metre);
}

TEST(WangModel, EveryPairGetsUnitGain) {
  Rfn_Wang model(4.0, 1.0, std::pow(10.0, 0.8));
  EXPECT_EQ(model.gain(station_at(0, 0, 30, 8.0), user_at(1e4, -3e3, 1.5, 0.5)), 1.0);
  EXPECT_EQ(model.gain(station_at(0, 0, 1.5, 8.0), user_at(0, 0, 1.5, 0.5)), 1.0);
}

}  // namespace
