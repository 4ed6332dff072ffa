#pragma once
// The sample city of examples/ loaded the way the File menu's loaders do it: the terrain, the
// candidate sites at the antenna height of new stations, the users on the terrain located on its
// grid, everything with the planner's default parameters.
#include <fstream>
#include <list>
#include <string>

#include "maps/terrain.h"
#include "network/planner_parameters.h"
#include "network/station.h"

struct sample_city {
  Rfn_Terrain* terrain = nullptr;  // one reference, handed to the caller
  std::list<Rfn_Tx> stations;
  std::list<Rfn_Rx> users;

  // False when a file is missing or malformed.
  bool load(const std::string& examples_dir) {
    Rfn_PlannerParameters p;
    terrain = new Rfn_Terrain();
    terrain->load(examples_dir + "/terrain.map");
    if (!terrain->loaded()) return false;
    std::ifstream bs(examples_dir + "/bs.dtx");
    Rfn_Tx t(kit::d3_point(0.0, 0.0, p.bs_height_over_ground), "", -1, p.tx_max_power,
             p.tx_pilot_power, p.tx_max_channel_power, p.tx_gain, p.tx_noise_figure,
             p.orthogonality_factor, tx_usable);
    for (int k = 0; t.read(bs, p.bs_height_over_ground, k); ++k) {
      t.number = k;
      stations.push_back(t);
    }
    if (!bs.eof() || stations.empty()) return false;
    std::ifstream mu(examples_dir + "/mu.drx");
    Rfn_Rx r(kit::d3_point(0.0, 0.0, p.user_height), -1, p.ebn0_downlink, p.ebn0_uplink,
             p.rx_noise_figure, p.rx_max_power, p.rx_min_power, p.rx_gain, p.rx_activity_factor,
             p.downlink_bit_rate, p.uplink_bit_rate, 0);
    while (mu >> r) {
      if (!terrain->contains(r.planar_position())) continue;
      r.number = static_cast<int>(users.size());
      r.locate(terrain->grid());
      users.push_back(r);
    }
    return mu.eof() && !users.empty();
  }
};
