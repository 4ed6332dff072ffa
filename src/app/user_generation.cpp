// User regeneration for the best-set search: a fresh user list drawn with the current settings.
#include "app/planner.h"
#include "network/random_points.h"
#include "traffic/distribution.h"

int Rfn_Planner::generate_users() {
  // Both generators clear the list before they append.
  if (distribution != nullptr) {
    distribution->generate(users, terrain, activation_percentage, users_only_in_street, user_height, ebn0_downlink,
                           ebn0_uplink, rx_noise_figure, rx_max_power, rx_min_power, rx_gain, rx_activity_factor,
                           downlink_bit_rate, uplink_bit_rate);
  } else {
    generate_uniform_rx(users, user_region, terrain, users_only_in_street, user_height, ebn0_downlink, ebn0_uplink,
                        rx_noise_figure, rx_max_power, rx_min_power, rx_gain, rx_activity_factor, downlink_bit_rate,
                        uplink_bit_rate);
  }
  return static_cast<int>(users.size());
}
