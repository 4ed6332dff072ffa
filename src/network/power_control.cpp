/*
 * Solves up-link power control over the used candidate stations: each user's power is the lowest
 * it needs at any used candidate, given the others' interference, and the step repeats until no
 * power changes by a factor of tolerance or more. assign_power checks sizes, gathers the used
 * candidates into used_rows_ and runs Jacobi or Gauss-Seidel, starting either from maximum or from
 * interference-free powers. Both share start_values, the exceeds_limit and max_power_ratio tests,
 * and converged_end, which copies the chosen candidates into serving and hands over to
 * validate_downlink.
 */
#include "network/power_control.h"

#include <algorithm>
#include <cfloat>

#include "network/assignment.h"
#include "network/link_data.h"

void Rfn_Statistic::add(double x) {
  count += 1.0;
  sum += x;
  sum_of_squares += x * x;
  if (x < minimum) minimum = x;
  if (x > maximum) maximum = x;
}

// True when any entry of v is above the entry of limit at the same index; an entry equal to its
// limit passes, and limit needs at least v.size() entries.
bool exceeds_limit(const std::vector<double>& v, const std::vector<double>& limit) {
  for (size_t i = v.size(); i-- > 0;)
    if (v[i] > limit[i]) return true;
  return false;
}

// The largest factor by which any entry changed, in either direction, so never below 1: p = 2, q =
// 1.6 gives 1.25, and so do p = 1.6, q = 2.
double max_power_ratio(const std::vector<double>& p, const std::vector<double>& q) {
  if (p.empty()) return 1.0;
  double largest = std::max(p[0] / q[0], q[0] / p[0]);
  for (size_t j = 1; j < p.size(); ++j) {
    const double r = std::max(p[j] / q[j], q[j] / p[j]);
    if (r > largest) largest = r;
  }
  return largest;
}

namespace {

// I_k = G.row(k) dot q for every used candidate, each a sequential sum in ascending user order
// from 0.0. Four rows run side by side so that their additions overlap; each row's sum keeps its
// own order, so the values equal those of one row at a time.
void received_powers(const Rfn_DenseMatrix& G, const std::vector<int>& rows, const double* q, int n,
                     double* received) {
  const int m = static_cast<int>(rows.size());
  int k = 0;
  for (; k + 4 <= m; k += 4) {
    const double* g0 = G.row(rows[k]);
    const double* g1 = G.row(rows[k + 1]);
    const double* g2 = G.row(rows[k + 2]);
    const double* g3 = G.row(rows[k + 3]);
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int j = 0; j < n; ++j) {
      const double x = q[j];
      s0 += g0[j] * x;
      s1 += g1[j] * x;
      s2 += g2[j] * x;
      s3 += g3[j] * x;
    }
    received[k] = s0;
    received[k + 1] = s1;
    received[k + 2] = s2;
    received[k + 3] = s3;
  }
  // Rows left over when m is not a multiple of four: with m = 6, rows 0 to 3 go through the block
  // above and rows 4 and 5 through this loop.
  for (; k < m; ++k) {
    const double* g = G.row(rows[k]);
    double s = 0.0;
    for (int j = 0; j < n; ++j) s += g[j] * q[j];
    received[k] = s;
  }
}

// One candidate's pass of a Jacobi iteration: the requirement of every user at candidate k, kept
// where it is strictly below the best so far.
void select_at_candidate(int k, double Ik, double Nk, const double* g, const double* u,
                         const double* q, const double* a, int n, double* p, int* best) {
  for (int j = 0; j < n; ++j) {
    // Received power minus user j's own share, scaled by j's activity, plus k's noise, times u[j];
    // Ik = 5, q[j]g[j] = 1, a[j] = 0.5 and Nk = 1 give 3 u[j].
    const double c = ((Ik - q[j] * g[j]) * a[j] + Nk) * u[j];
    // Strict test: callers run k downward, so on a tie the higher k stays; best holds k, a
    // position in used_rows_, not a candidate row.
    const bool lower = c < p[j];
    p[j] = lower ? c : p[j];
    best[j] = lower ? k : best[j];
  }
}

}  // namespace

void Rfn_LinkData::start_values(bool seeded, std::vector<double>& p) const {
  const int n = rx_count;
  // Unseeded variants start each user at its maximum power; p must already hold rx_count entries.
  if (!seeded) {
    std::copy(rx_max_power.begin(), rx_max_power.begin() + n, p.begin());
    return;
  }
  // Interference-free requirement at the best candidate: (ul_j / G(k, j)) * N_k.
  std::fill(p.begin(), p.begin() + n, DBL_MAX);
  const int m = static_cast<int>(used_rows_.size());
  for (int k = m - 1; k >= 0; --k) {
    const double* u = ul_over_gain.row(used_rows_[k]);
    const double Nk = tx_noise[used_rows_[k]];
    for (int j = 0; j < n; ++j) {
      const double c = u[j] * Nk;
      if (c < p[j]) p[j] = c;
    }
  }
}

bool Rfn_LinkData::assign_power(std::vector<double>& dl_user, std::vector<double>& ul_user,
                                std::vector<double>& dl_station, std::vector<int>& serving,
                                std::vector<int>& nu, const std::vector<int>& used,
                                const std::vector<int>& number, bool validate_asked,
                                Rfn_Statistic* statistic) {
  // Variants 0 and 2 start from interference-free powers, 1 and 3 from maximum powers; 0 and 1
  // iterate Jacobi, 2 and 3 Gauss-Seidel.
  if (variant < 0 || variant > 3) return false;
  const size_t nTx = static_cast<size_t>(tx_count), n = static_cast<size_t>(rx_count);
  if (used.size() != nTx || number.size() != nTx || nu.size() != nTx || dl_station.size() != nTx ||
      ul_user.size() != n || dl_user.size() != n || serving.size() != n)
    return false;
  // The used candidates in candidate order; their count comes from the flags.
  used_rows_.clear();
  for (size_t i = 0; i < nTx; ++i) {
    // Only a flag of exactly 1 counts. nu is compacted: used = {0,1,0,1} puts number[1] and
    // number[3] into nu[0] and nu[1], and later entries keep their values.
    if (used[i] != 1) continue;
    nu[used_rows_.size()] = number[i];
    used_rows_.push_back(static_cast<int>(i));
  }
  if (used_rows_.empty()) return false;
  // Without users nothing is iterated, but the down-link check still decides the result.
  if (n == 0) return converged_end(dl_user, dl_station, serving, used, nu, validate_asked, nullptr, 0);
  const bool seeded = variant == 0 || variant == 2;
  if (variant <= 1)
    return jacobi(seeded, dl_user, ul_user, dl_station, serving, nu, used, validate_asked, statistic);
  return gauss_seidel(seeded, dl_user, ul_user, dl_station, serving, nu, used, validate_asked,
                      statistic);
}

bool Rfn_LinkData::assign_power(Rfn_Assignment& record, bool validate_asked,
                                Rfn_Statistic* statistic) {
  // record.used_station receives the compacted numbers (nu), while record.used supplies the flags.
  return assign_power(record.dl_user_power, record.ul_user_power, record.dl_station_power,
                      record.serving, record.used_station, record.used, record.number,
                      validate_asked, statistic);
}

bool Rfn_LinkData::converged_end(std::vector<double>& dl_user, std::vector<double>& dl_station,
                                 std::vector<int>& serving, const std::vector<int>& used,
                                 const std::vector<int>& nu, bool validate_asked,
                                 Rfn_Statistic* statistic, unsigned iterations) {
  if (statistic) statistic->add(iterations);
  // serving receives positions in used_rows_, not candidate indices; the call's result is the
  // down-link check's.
  for (int j = rx_count - 1; j >= 0; --j) serving[j] = best_[j];
  return validate_downlink(dl_user, dl_station, serving, used, nu, validate_asked);
}

bool Rfn_LinkData::jacobi(bool seeded, std::vector<double>& dl_user, std::vector<double>& p,
                          std::vector<double>& dl_station, std::vector<int>& serving,
                          const std::vector<int>& nu, const std::vector<int>& used,
                          bool validate_asked, Rfn_Statistic* statistic) {
  const int n = rx_count;
  const int m = static_cast<int>(used_rows_.size());
  q_.resize(n);
  received_.resize(m);
  best_.assign(n, -1);
  start_values(seeded, p);
  const double* a = rx_activity.data();
  for (unsigned iteration = 0;;) {
    if (iteration >= max_iterations) return false;
    ++iteration;
    // Jacobi step: every new power comes from the previous powers in q_ only, so the received
    // powers are computed once per iteration.
    std::copy(p.begin(), p.end(), q_.begin());
    std::fill(p.begin(), p.end(), DBL_MAX);
    received_powers(gain, used_rows_, q_.data(), n, received_.data());
    for (int k = m - 1; k >= 0; --k) {
      const int row = used_rows_[k];
      select_at_candidate(k, received_[k], tx_noise[row], gain.row(row), ul_over_gain.row(row),
                          q_.data(), a, n, p.data(), best_.data());
    }
    // Powers above a user's maximum are never accepted: seeded variants fail at once, unseeded
    // ones iterate again from these powers, still bounded by max_iterations.
    if (exceeds_limit(p, rx_max_power)) {
      if (seeded) return false;
      continue;
    }
    if (max_power_ratio(p, q_) < tolerance)
      return converged_end(dl_user, dl_station, serving, used, nu, validate_asked, statistic,
                           iteration);
  }
}

bool Rfn_LinkData::gauss_seidel(bool seeded, std::vector<double>& dl_user, std::vector<double>& p,
                                std::vector<double>& dl_station, std::vector<int>& serving,
                                const std::vector<int>& nu, const std::vector<int>& used,
                                bool validate_asked, Rfn_Statistic* statistic) {
  const int n = rx_count;
  const int m = static_cast<int>(used_rows_.size());
  q_.resize(n);
  v_.resize(n);
  best_.assign(n, -1);
  prefix_.resize(static_cast<size_t>(m) * n);
  start_values(seeded, p);
  const double* a = rx_activity.data();
  for (unsigned iteration = 0;;) {
    if (iteration >= max_iterations) return false;
    ++iteration;
    std::copy(p.begin(), p.end(), q_.begin());
    // v_ is the working copy: entries above the current user hold this iteration's powers, the
    // rest the previous ones.
    std::copy(p.begin(), p.end(), v_.begin());
    std::fill(p.begin(), p.end(), DBL_MAX);
    // The users are updated from the last down, so when user j is handled the entries below j
    // still hold the previous powers: the sum over them is a prefix computed once per iteration,
    // and only the rest of each dot product is summed afresh, in the same order.
    for (int k = 0; k < m; ++k) {
      const double* g = gain.row(used_rows_[k]);
      double* prefix = prefix_.data() + static_cast<size_t>(k) * n;
      double s = 0.0;
      for (int j = 0; j < n; ++j) {
        prefix[j] = s;
        s += g[j] * q_[j];
      }
    }
    for (int j = n - 1; j >= 0; --j) {
      for (int k = m - 1; k >= 0; --k) {
        const int row = used_rows_[k];
        const double* g = gain.row(row);
        double Ik = prefix_[static_cast<size_t>(k) * n + j];
        // With n = 3 and j = 1, prefix holds g[0]q[0], and this adds g[1]v[1] (still old) and
        // g[2]v[2] (already new).
        for (int l = j; l < n; ++l) Ik += g[l] * v_[l];
        const double c = ((Ik - v_[j] * g[j]) * a[j] + tx_noise[row]) * ul_over_gain(row, j);
        if (c < p[j]) {
          p[j] = c;
          best_[j] = k;
        }
      }
      // User j's new power is seen by the users handled after it in this same iteration.
      v_[j] = p[j];
    }
    if (exceeds_limit(p, rx_max_power)) {
      if (seeded) return false;
      continue;
    }
    if (max_power_ratio(p, q_) < tolerance)
      return converged_end(dl_user, dl_station, serving, used, nu, validate_asked, statistic,
                           iteration);
  }
}
