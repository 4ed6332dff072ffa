#include "engine/downlink.h"

#include <algorithm>

#include "kit/linear_solve.h"
#include "engine/link_data.h"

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

  // Dense numbering of the serving stations in ascending station number, so that the system
  // does not depend on where a station stands among the candidates.
  dense_of_.assign(m, -1);
  for (int j = n - 1; j >= 0; --j) {
    const int s = serving[j];
    if (s < 0 || s >= m) return false;  // a user without a used serving station
    dense_of_[s] = 0;
  }
  serving_list_.clear();
  for (int s = 0; s < m; ++s)
    if (dense_of_[s] == 0) serving_list_.push_back(s);
  std::stable_sort(serving_list_.begin(), serving_list_.end(),
                   [&nu](int s, int t) { return nu[s] < nu[t]; });
  const int K = static_cast<int>(serving_list_.size());
  for (int d = 0; d < K; ++d) dense_of_[serving_list_[d]] = d;
  const int* L = serving_list_.data();

  // A = identity - coupling, c = pilots + noise terms.
  system_.assign(static_cast<size_t>(K) * K, 0.0);
  rhs_.assign(K, 0.0);
  for (int d = 0; d < K; ++d) {
    system_[static_cast<size_t>(d) * K + d] = 1.0;
    rhs_[d] = tx_pilot_power[used_rows_[L[d]]];
  }
  // f_j = F(s, j) / G(s, j) of every user's own station.
  user_factor_.resize(n);
  for (int j = n - 1; j >= 0; --j) {
    const int own = used_rows_[serving[j]];
    user_factor_[j] = downlink_factor(own, j) / gain(own, j);
    rhs_[dense_of_[serving[j]]] += user_factor_[j] * rx_noise[j];
  }
  // Row by row of G; every element of A still takes its users from the last to the first.
  for (int e = K - 1; e >= 0; --e) {
    const int t = L[e];
    const double* g = gain.row(used_rows_[t]);
    for (int j = n - 1; j >= 0; --j) {
      const int s = serving[j];
      const double w = t == s ? tx_orthogonality[used_rows_[s]] : 1.0;
      system_[static_cast<size_t>(dense_of_[s]) * K + e] -= g[j] * w * user_factor_[j];
    }
  }
  totals_.clear();
  if (K > 0 && !kit::solve_linear(K, system_, rhs_, totals_)) return false;
  for (int d = 0; d < K; ++d)
    if (!(totals_[d] >= 0.0)) return false;
  station_total_.assign(nTx, 0.0);
  for (int d = 0; d < K; ++d) {
    const int number = nu[L[d]];
    if (number >= 0 && number < nTx) station_total_[number] = totals_[d];
    if (totals_[d] > tx_max_power[used_rows_[L[d]]]) return false;
  }
  // Per-user down-link powers, all written before the channel limits are judged. The received
  // power of every user sums the serving stations in ascending dense number, row by row of G.
  user_received_.assign(n, 0.0);
  for (int d = 0; d < K; ++d) {
    const int t = L[d];
    const double* g = gain.row(used_rows_[t]);
    const double P = totals_[d];
    for (int j = 0; j < n; ++j) {
      const int s = serving[j];
      const double w = t == s ? tx_orthogonality[used_rows_[s]] : 1.0;
      user_received_[j] += g[j] * w * P;
    }
  }
  int over_channel_limit = 0;
  for (int j = n - 1; j >= 0; --j) {
    const int own = used_rows_[serving[j]];
    const double power = user_factor_[j] * (rx_noise[j] + user_received_[j]);
    dl_user[j] = power;
    if (power > tx_max_channel_power[own]) ++over_channel_limit;
  }
  if (over_channel_limit != 0) return false;
  dl_station = station_total_;
  return true;
}
