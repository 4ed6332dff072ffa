/*
 * Checks that a default-constructed Rfn_PlannerParameters holds each expected default, with values
 * the dialogs show in decibels stored as linear ratios 10^(dB/10). Real fields sit in a table of
 * name, stored value and expected value and are compared exactly; integer fields get a second
 * table and the four flags are checked one by one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "network/planner_parameters.h"

// Every stored default, as the dialogs' display values convert back (10^(x/10) through pow).
TEST(PlannerParameters, DefaultsMatchTheirDisplayValues) {
  const Rfn_PlannerParameters p;
  struct Case { const char* name; double stored; double expected; };
  const Case cases[] = {
      {"simple_pathloss_constant", p.simple_pathloss_constant, 32.2},
      {"simple_pathloss_factor", p.simple_pathloss_factor, 35.1},
      {"ebn0_uplink (5.5 dB)", p.ebn0_uplink, std::pow(10.0, 5.5 / 10)},
      {"ebn0_downlink", p.ebn0_downlink, 10.0},
      {"tx_max_power", p.tx_max_power, 20.0},
      {"tx_pilot_power", p.tx_pilot_power, 2.0},
      {"tx_max_channel_power", p.tx_max_channel_power, 1.0},
      {"bs_height_over_ground", p.bs_height_over_ground, 35.0},
      {"bs_height_over_building", p.bs_height_over_building, 5.0},
      {"tx_gain (9 dBi)", p.tx_gain, std::pow(10.0, 0.9)},
      {"tx_noise_figure (5 dB)", p.tx_noise_figure, std::pow(10.0, 0.5)},
      {"rx_noise_figure (9 dB)", p.rx_noise_figure, std::pow(10.0, 0.9)},
      {"rx_max_power (21 dBmW)", p.rx_max_power, std::pow(10.0, -9.0 / 10)},
      {"rx_min_power (-50 dBmW)", p.rx_min_power, std::pow(10.0, -80.0 / 10)},
      {"rx_gain (-3 dBi)", p.rx_gain, std::pow(10.0, -0.3)},
      {"rx_activity_factor", p.rx_activity_factor, 0.66},
      {"orthogonality_factor", p.orthogonality_factor, 0.4},
      {"user_height", p.user_height, 1.5},
      {"downlink_bit_rate", p.downlink_bit_rate, 12.2},
      {"uplink_bit_rate", p.uplink_bit_rate, 12.2},
      {"frequency", p.frequency, 2.0},
      {"bandwidth", p.bandwidth, 5.0},
      {"temperature", p.temperature, 17.0},
      {"tolerance (0.03 dB)", p.tolerance, std::pow(10.0, 0.003)},
      {"validation_requirement", p.validation_requirement, 0.9},
      {"activation_percentage", p.activation_percentage, 0.001},
      {"far_pathloss_constant", p.far_pathloss_constant, 32.2},
      {"far_pathloss_factor", p.far_pathloss_factor, 35.1},
      {"lmsd_linear_constant", p.lmsd_linear_constant, 5.5225},
      {"lmsd_exponent", p.lmsd_exponent, 1.8},
      {"indoor_attenuation (stored literal)", p.indoor_attenuation, 15.8493192},
      {"height_tolerance", p.height_tolerance, 0.95},
      {"max_cell_radius", p.max_cell_radius, 1500.0},
      {"wang_parameter_1", p.wang_parameter_1, 4.0},
      {"wang_parameter_2", p.wang_parameter_2, 1.0},
      {"wang_parameter_3 (8 dB)", p.wang_parameter_3, std::pow(10.0, 0.8)},
  };
  // Exact equality, not a tolerance: a default written as a rounded literal instead of the same
  // pow expression fails here, and the name streamed after the check tells which field. For
  // example 0.03 dB must equal pow(10, 0.003) bit for bit.
  for (const Case& c : cases) EXPECT_EQ(c.stored, c.expected) << c.name;
  // Indoor attenuation is kept as the literal 15.8493192, and this check pins down that it is not
  // the value pow(10, 1.2) computes, so rewriting it as a pow expression would change the stored
  // number.
  EXPECT_NE(p.indoor_attenuation, std::pow(10.0, 1.2));

  struct IntCase { const char* name; int stored; int expected; };
  const IntCase ints[] = {
      {"max_iterations", p.max_iterations, 100}, {"max_stagnation", p.max_stagnation, 7},
      {"visualization_radius", p.visualization_radius, 150}, {"search_tries", p.search_tries, 10},
      {"validation_tries", p.validation_tries, 10}, {"search_algorithm", p.search_algorithm, 0},
      {"propagation_model", p.propagation_model, 1}, {"rx_objective", p.rx_objective, 1},
      {"power_control_variant", p.power_control_variant, 0},
  };
  // Choices such as search_algorithm, propagation_model and rx_objective are compared as plain
  // ints, so renumbering their values shows up here.
  for (const IntCase& c : ints) EXPECT_EQ(c.stored, c.expected) << c.name;
  EXPECT_TRUE(p.validate_downlink);
  EXPECT_FALSE(p.users_only_in_street);
  EXPECT_TRUE(p.stations_only_on_building);
  EXPECT_TRUE(p.geometric_averaging);
}
