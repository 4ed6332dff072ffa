#include "engine/downlink.h"

#include <algorithm>

#include "kit/display.h"
#include "kit/linear_solve.h"
#include "engine/link_data.h"

bool Rfn_LinkData::validate_downlink(std::vector<double>& dl_user, std::vector<double>& dl_station,
                                     const std::vector<int>& serving, const std::vector<int>& used,
                                     const std::vector<int>& nu, bool asked) {
  if (!asked || !validate) return true;
  // The last progress text stays on the screen through the solve.
  kit::serve_display();
  return solve_downlink(*this, downlink_work_, dl_user, dl_station, serving, used, nu);
}

bool solve_downlink(const Rfn_LinkData& store, Rfn_DownlinkWork& work, std::vector<double>& dl_user,
                    std::vector<double>& dl_station, const std::vector<int>& serving,
                    const std::vector<int>& used, const std::vector<int>& nu) {
  const int n = store.rx_count;
  const int nTx = store.tx_count;
  if (static_cast<int>(dl_user.size()) != n || static_cast<int>(serving.size()) != n ||
      static_cast<int>(dl_station.size()) != nTx || static_cast<int>(used.size()) != nTx)
    return false;
  // Candidate position of every used candidate, in reduced order.
  work.used_rows.clear();
  for (int i = 0; i < nTx; ++i)
    if (used[i] == 1) work.used_rows.push_back(i);
  const int m = static_cast<int>(work.used_rows.size());
  if (static_cast<int>(nu.size()) < m) return false;

  // Dense numbering of the serving stations in ascending station number, so that the system
  // does not depend on where a station stands among the candidates.
  work.dense_of.assign(m, -1);
  for (int j = n - 1; j >= 0; --j) {
    const int s = serving[j];
    if (s < 0 || s >= m) return false;  // a user without a used serving station
    work.dense_of[s] = 0;
  }
  work.serving_list.clear();
  for (int s = 0; s < m; ++s)
    if (work.dense_of[s] == 0) work.serving_list.push_back(s);
  std::stable_sort(work.serving_list.begin(), work.serving_list.end(),
                   [&nu](int s, int t) { return nu[s] < nu[t]; });
  const int K = static_cast<int>(work.serving_list.size());
  for (int d = 0; d < K; ++d) work.dense_of[work.serving_list[d]] = d;
  const int* L = work.serving_list.data();

  // A = identity - coupling, c = pilots + noise terms.
  work.system.assign(static_cast<size_t>(K) * K, 0.0);
  work.rhs.assign(K, 0.0);
  for (int d = 0; d < K; ++d) {
    work.system[static_cast<size_t>(d) * K + d] = 1.0;
    work.rhs[d] = store.tx_pilot_power[work.used_rows[L[d]]];
  }
  // f_j = F(s, j) / G(s, j) of every user's own station.
  work.user_factor.resize(n);
  for (int j = n - 1; j >= 0; --j) {
    const int own = work.used_rows[serving[j]];
    work.user_factor[j] = store.downlink_factor(own, j) / store.gain(own, j);
    work.rhs[work.dense_of[serving[j]]] += work.user_factor[j] * store.rx_noise[j];
  }
  // Row by row of G; every element of A still takes its users from the last to the first.
  for (int e = K - 1; e >= 0; --e) {
    const int t = L[e];
    const double* g = store.gain.row(work.used_rows[t]);
    for (int j = n - 1; j >= 0; --j) {
      const int s = serving[j];
      const double w = t == s ? store.tx_orthogonality[work.used_rows[s]] : 1.0;
      work.system[static_cast<size_t>(work.dense_of[s]) * K + e] -= g[j] * w * work.user_factor[j];
    }
  }
  work.totals.clear();
  if (K > 0 && !kit::solve_linear(K, work.system, work.rhs, work.totals)) return false;
  for (int d = 0; d < K; ++d)
    if (!(work.totals[d] >= 0.0)) return false;
  work.station_total.assign(nTx, 0.0);
  for (int d = 0; d < K; ++d) {
    const int number = nu[L[d]];
    if (number >= 0 && number < nTx) work.station_total[number] = work.totals[d];
    if (work.totals[d] > store.tx_max_power[work.used_rows[L[d]]]) return false;
  }
  // Per-user down-link powers, all written before the channel limits are judged. The received
  // power of every user sums the serving stations in ascending dense number, row by row of G.
  work.user_received.assign(n, 0.0);
  for (int d = 0; d < K; ++d) {
    const int t = L[d];
    const double* g = store.gain.row(work.used_rows[t]);
    const double P = work.totals[d];
    for (int j = 0; j < n; ++j) {
      const int s = serving[j];
      const double w = t == s ? store.tx_orthogonality[work.used_rows[s]] : 1.0;
      work.user_received[j] += g[j] * w * P;
    }
  }
  int over_channel_limit = 0;
  for (int j = n - 1; j >= 0; --j) {
    const int own = work.used_rows[serving[j]];
    const double power = work.user_factor[j] * (store.rx_noise[j] + work.user_received[j]);
    dl_user[j] = power;
    if (power > store.tx_max_channel_power[own]) ++over_channel_limit;
  }
  if (over_channel_limit != 0) return false;
  dl_station = work.station_total;
  return true;
}
