#pragma once
// Small hand-filled link-data stores for the power-control, down-link and assignment tests.
#include <cfloat>
#include <vector>

#include "engine/link_data.h"

// A store of nTx stations and nRx users with every vector filled with one plain value; the test
// sets what it examines. Down-link check off, tolerance 0.03 dB, 100 iterations, variant 0.
inline void fill_plain_store(Rfn_LinkData& store, int nTx, int nRx) {
  store.clear();
  store.allocate(nTx, nRx);
  for (int j = 0; j < nRx; ++j) {
    store.ul_target[j] = 0.05;
    store.dl_target[j] = 0.05;
    store.rx_noise[j] = 1e-13;
    store.rx_max_power[j] = 0.125;
    store.rx_activity[j] = 1.0;
    store.rx_max_power_sum += 0.125;
  }
  for (int i = 0; i < nTx; ++i) {
    store.tx_noise[i] = 1e-13;
    store.tx_max_power[i] = 20.0;
    store.tx_pilot_power[i] = 2.0;
    store.tx_max_channel_power[i] = 2.0;
    store.tx_orthogonality[i] = 0.4;
  }
  store.validate = false;
  store.tolerance = Rfn_LinkData::default_tolerance();
  store.max_iterations = 100;
  store.variant = 0;
}

// Sets G from rows (nTx x nRx) and the derived ratios.
inline void set_gains(Rfn_LinkData& store, const std::vector<std::vector<double>>& rows) {
  for (int i = 0; i < store.tx_count; ++i)
    for (int j = 0; j < store.rx_count; ++j) store.gain(i, j) = rows[i][j];
  store.prepare_ratios();
}

// The arrays of one power-control call over all candidates numbered 0..nTx-1.
struct power_control_arrays {
  std::vector<double> dl_user, ul_user, dl_station;
  std::vector<int> serving, nu, used, number;
  explicit power_control_arrays(const Rfn_LinkData& store)
      : dl_user(store.rx_count, 0.0),
        ul_user(store.rx_count, 0.0),
        dl_station(store.tx_count, 0.0),
        serving(store.rx_count, 0),
        nu(store.tx_count, 0),
        used(store.tx_count, 1),
        number(store.tx_count, 0) {
    for (int i = 0; i < store.tx_count; ++i) number[i] = i;
  }
  bool run(Rfn_LinkData& store, bool validate, Rfn_Statistic* statistic = nullptr) {
    return store.assign_power(dl_user, ul_user, dl_station, serving, nu, used, number, validate,
                              statistic);
  }
};
