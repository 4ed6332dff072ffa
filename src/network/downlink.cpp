/*
 * Checks whether the down link can be carried. Each serving station's total power is its pilot
 * plus, for each user it serves, power proportional to that user's noise plus the interference
 * received from all serving stations. These totals are solved together as one dense linear system
 * over the serving stations only, and each user's power is derived from them. A size mismatch, a
 * user without a used station, a failed solve, a negative total, or power above a station or
 * channel limit returns false.
 */
#include "network/downlink.h"

#include "kit/linear_solve.h"
#include "network/link_data.h"

bool Rfn_LinkData::validate_downlink(std::vector<double>& dl_user, std::vector<double>& dl_station,
                                     const std::vector<int>& serving, const std::vector<int>& used,
                                     const std::vector<int>& nu, bool asked) {
  if (!asked || !validate) return true;
  const int n = rx_count;
  const int nTx = tx_count;
  if (static_cast<int>(dl_user.size()) != n || static_cast<int>(serving.size()) != n ||
      static_cast<int>(dl_station.size()) != nTx || static_cast<int>(used.size()) != nTx)
    return false;
  // Candidate position of every used candidate, in reduced order.
  used_rows_.clear();
  for (int i = 0; i < nTx; ++i)
    if (used[i] == 1) used_rows_.push_back(i);
  const int m = static_cast<int>(used_rows_.size());
  if (static_cast<int>(nu.size()) < m) return false;

  // Dense numbering of the serving stations in ascending reduced index.
  dense_of_.assign(m, -1);
  // For example, with m = 4 and users served by stations 3 and 1, dense_of_ becomes [-1, 0, -1, 1]
  // and serving_list_ becomes [1, 3].
  for (int j = n - 1; j >= 0; --j) {
    const int s = serving[j];
    if (s < 0 || s >= m) return false;  // a user without a used serving station
    dense_of_[s] = 0;
  }
  serving_list_.clear();
  for (int s = 0; s < m; ++s) {
    if (dense_of_[s] < 0) continue;
    dense_of_[s] = static_cast<int>(serving_list_.size());
    serving_list_.push_back(s);
  }
  const int K = static_cast<int>(serving_list_.size());
  const int* L = serving_list_.data();

  // A = identity - coupling, c = pilots + noise terms.
  system_.assign(static_cast<size_t>(K) * K, 0.0);
  rhs_.assign(K, 0.0);
  for (int d = 0; d < K; ++d) {
    system_[static_cast<size_t>(d) * K + d] = 1.0;
    rhs_[d] = tx_pilot_power[used_rows_[L[d]]];
  }
  for (int j = n - 1; j >= 0; --j) {
    const int s = serving[j];
    const int d = dense_of_[s];
    const int own = used_rows_[s];
    // f turns the user's noise plus interference into the power its own station must send to that
    // user.
    const double f = downlink_factor(own, j) / gain(own, j);
    rhs_[d] += f * rx_noise[j];
    double* row = system_.data() + static_cast<size_t>(d) * K;
    for (int e = K - 1; e >= 0; --e) {
      const int t = L[e];
      // Interference from the user's own station is weighted by that station's orthogonality.
      const double w = t == s ? tx_orthogonality[own] : 1.0;
      row[e] -= gain(used_rows_[t], j) * w * f;
    }
  }
  totals_.clear();
  if (K > 0 && !kit::solve_linear(K, system_, rhs_, totals_)) return false;
  for (int d = 0; d < K; ++d)
    if (!(totals_[d] >= 0.0)) return false;
  station_total_.assign(nTx, 0.0);
  for (int d = 0; d < K; ++d) {
    const int number = nu[L[d]];
    // Totals whose station number lies outside [0, nTx) are not recorded.
    if (number >= 0 && number < nTx) station_total_[number] = totals_[d];
    if (totals_[d] > tx_max_power[used_rows_[L[d]]]) return false;
  }
  // Per-user down-link powers, all written before the channel limits are judged.
  int over_channel_limit = 0;
  for (int j = n - 1; j >= 0; --j) {
    const int s = serving[j];
    const int own = used_rows_[s];
    double received = 0.0;
    for (int d = 0; d < K; ++d) {
      const int t = L[d];
      const double w = t == s ? tx_orthogonality[own] : 1.0;
      received += gain(used_rows_[t], j) * w * totals_[d];
    }
    const double sum = rx_noise[j] + received;
    const double power = downlink_factor(own, j) / gain(own, j) * sum;
    dl_user[j] = power;
    if (power > tx_max_channel_power[own]) ++over_channel_limit;
  }
  if (over_channel_limit != 0) return false;
  // dl_station is written only on success, but dl_user is already overwritten when the channel
  // limit fails.
  dl_station = station_total_;
  return true;
}
