#pragma once
// Scenarios shared by the benchmarks: stations and users drawn uniformly over a square of
// `bench_side` metres with the default parameters, from a fixed seed.
#include <list>
#include <random>

#include "maps/terrain.h"
#include "network/planner_parameters.h"
#include "network/station.h"

constexpr double bench_side = 2000.0;  // scenario square [m]

struct scenario {
  std::list<Rfn_Tx> stations;
  std::list<Rfn_Rx> users;
};

inline scenario make_scenario(int nTx, int nRx, Rfn_Terrain* terrain) {
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> coordinate(10.0, bench_side - 10.0);
  scenario s;
  Rfn_PlannerParameters p;
  for (int i = 0; i < nTx; ++i) {
    kit::d3_point pos(coordinate(random), coordinate(random), p.bs_height_over_ground);
    s.stations.emplace_back(pos, station_label(i), i, p.tx_max_power, p.tx_pilot_power,
                            p.tx_max_channel_power, p.tx_gain, p.tx_noise_figure,
                            p.orthogonality_factor, 0);
  }
  for (int j = 0; j < nRx; ++j) {
    kit::d3_point pos(coordinate(random), coordinate(random), p.user_height);
    s.users.emplace_back(pos, j, p.ebn0_downlink, p.ebn0_uplink, p.rx_noise_figure, p.rx_max_power,
                         p.rx_min_power, p.rx_gain, p.rx_activity_factor, p.downlink_bit_rate,
                         p.uplink_bit_rate, 0);
    if (terrain) s.users.back().locate(terrain->grid());
  }
  return s;
}
