#pragma once
// The planner's user parameters with their built-in defaults, in declaration order. The
// application controller (app/) is the one owner and derives from this struct; the model
// folders read the parameters through it without depending on the controller. Linear ratios are
// stored linear (dialogs show them in dB), powers in W, heights in m, frequency in GHz,
// bandwidth in MHz, bit rates in kbit/s, temperature in degrees Celsius.
#include <cmath>

// Most searches and most validation runs of one best-set run that a user may ask for.
inline constexpr int max_best_set_tries = 100000;

struct Rfn_PlannerParameters {
  double simple_pathloss_constant = 32.2;   // simple model constant term [dB]
  double simple_pathloss_factor = 35.1;     // simple model distance factor [dB per decade of m]
  double ebn0_uplink = std::pow(10.0, 5.5 / 10.0);      // up-link Eb/N0 target, linear
  double ebn0_downlink = 10.0;                          // down-link Eb/N0 target, linear
  double tx_max_power = 20.0;               // station maximum power [W]
  double tx_pilot_power = 2.0;              // station pilot power [W]
  double tx_max_channel_power = 1.0;        // station maximum power per channel [W]
  double bs_height_over_ground = 35.0;      // antenna height of new stations [m]
  double bs_height_over_building = 5.0;     // antenna height over the roof on building cells [m]
  double tx_gain = std::pow(10.0, 9.0 / 10.0);          // station antenna gain, linear
  double tx_noise_figure = std::pow(10.0, 5.0 / 10.0);  // station noise figure, linear
  double rx_noise_figure = std::pow(10.0, 9.0 / 10.0);  // user noise figure, linear
  double rx_max_power = std::pow(10.0, (21.0 - 30.0) / 10.0);   // user maximum power [W]
  double rx_min_power = std::pow(10.0, (-50.0 - 30.0) / 10.0);  // user minimum power [W]
  double rx_gain = std::pow(10.0, -3.0 / 10.0);         // user antenna gain, linear
  double rx_activity_factor = 0.66;         // user activity factor, fraction
  double orthogonality_factor = 0.4;        // down-link orthogonality factor, fraction
  double user_height = 1.5;                 // antenna height of new users [m]
  double downlink_bit_rate = 12.2;          // [kbit/s]
  double uplink_bit_rate = 12.2;            // [kbit/s]
  double frequency = 2.0;                   // carrier frequency [GHz]
  double bandwidth = 5.0;                   // UMTS bandwidth [MHz]
  double temperature = 17.0;                // [degrees Celsius]
  double tolerance = std::pow(10.0, 0.03 / 10.0);       // power-control convergence tolerance, linear
  double validation_requirement = 0.9;      // fraction of validation runs that must succeed
  int max_iterations = 100;                 // power-control iteration limit
  int max_stagnation = 7;                   // stagnation exponent of the simple search, 0..31
  int visualization_radius = 150;           // half width, in cells, of the views around a station
  int search_tries = 10;                    // searches per best-set run
  int validation_tries = 10;                // validation runs per candidate set
  double activation_percentage = 0.001;     // fraction of a distribution's users generated
  int search_algorithm = 0;                 // 0 "HBB" (simple search), 1 "GA" (genetic search)
  int propagation_model = 1;                // 0 "Simple", 1 "XiaBertoni", 2 Wang
  int rx_objective = 1;                     // objective of new assignments: 0 "PS", 1 "MP"
  int power_control_variant = 0;            // power-control iteration order 0..3
  bool validate_downlink = true;            // run the down-link check after the power control
  bool users_only_in_street = false;        // generated users only on street cells
  bool stations_only_on_building = true;    // initial "Only on building" of "Random base stations"
  double far_pathloss_constant = 32.2;      // Xia-Bertoni far-distance constant [dB]
  double far_pathloss_factor = 35.1;        // Xia-Bertoni far-distance factor [dB per decade of m]
  double lmsd_linear_constant = 5.5225;     // linear constant of the multi-screen term
  double lmsd_exponent = 1.8;               // exponent of the multi-screen term
  double indoor_attenuation = 15.8493192;   // indoor attenuation, linear (shown as 12.0 dB)
  double height_tolerance = 0.95;           // Xia-Bertoni height tolerance, fraction 0..1
  double max_cell_radius = 1500.0;          // distance beyond which the far formula applies [m]
  bool geometric_averaging = true;          // street-width averaging: false "avg", true "geo"
  double wang_parameter_1 = 4.0;            // first Wang-model parameter
  double wang_parameter_2 = std::pow(10.0, 0.0 / 10.0);  // second Wang-model parameter, linear
  double wang_parameter_3 = std::pow(10.0, 8.0 / 10.0);  // third Wang-model parameter, linear
};
