#pragma once
// Small scenarios for the search tests: stations and users in a square, the link data of the
// simple model, the all-candidates assignment and a problem record.
#include <list>
#include <memory>
#include <random>

#include "engine/assignment.h"
#include "engine/link_data.h"
#include "network/planner_parameters.h"
#include "network/station.h"

struct search_scenario {
  std::list<Rfn_Tx> candidates;
  std::list<Rfn_Rx> users;
  Rfn_LinkData store;
  std::unique_ptr<Rfn_Assignment> best;     // every candidate used, power-controlled
  std::unique_ptr<Rfn_Assignment> problem;  // the record the search evaluates into
  bool all_feasible = false;

  // nTx stations at random in a side x side square [m], nRx users likewise; the first `fixed`
  // stations are fixed. Simple path-loss model, down-link check on.
  search_scenario(int nTx, int nRx, double side, unsigned seed, int fixed = 0) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> coordinate(10.0, side - 10.0);
    Rfn_PlannerParameters p;
    p.propagation_model = 0;
    for (int i = 0; i < nTx; ++i) {
      kit::d3_point pos(coordinate(random), coordinate(random), p.bs_height_over_ground);
      candidates.emplace_back(pos, station_label(i), i, p.tx_max_power, p.tx_pilot_power,
                              p.tx_max_channel_power, p.tx_gain, p.tx_noise_figure,
                              p.orthogonality_factor, i < fixed ? tx_fixed : tx_usable);
    }
    for (int j = 0; j < nRx; ++j) {
      kit::d3_point pos(coordinate(random), coordinate(random), p.user_height);
      users.emplace_back(pos, j, p.ebn0_downlink, p.ebn0_uplink, p.rx_noise_figure,
                         p.rx_max_power, p.rx_min_power, p.rx_gain, p.rx_activity_factor,
                         p.downlink_bit_rate, p.uplink_bit_rate, 0);
    }
    store.setup(candidates, users, p, nullptr);
    best = std::make_unique<Rfn_Assignment>(&store, p.rx_objective, candidates);
    best->best_server();
    best->use_all();
    all_feasible = store.assign_power(*best, p.validate_downlink);
    if (all_feasible) best->update_sums();
    problem = std::make_unique<Rfn_Assignment>(&store, p.rx_objective, candidates);
  }
};
