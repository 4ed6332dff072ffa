/*
 * Holds one assignment of users to candidate stations: each user's serving index, which stations
 * are in use, the uplink and downlink powers per user and per station, and sums derived from them.
 * The constructor sizes every vector from the candidate list and the link-data store's user count,
 * and best_server fills the serving indices from the store. update_sums derives the per-station
 * and total uplink power that better_than, objective_better and objective then compare under the
 * objective mode. Copy assignment moves state only between assignments of equal station and user
 * counts.
 */
#include "engine/assignment.h"

#include <cfloat>

#include "maps/check.h"
#include "engine/link_data.h"

Rfn_Assignment::Rfn_Assignment(Rfn_LinkData* store, int mode, const std::list<Rfn_Tx>& candidates)
    : objective_mode(mode),
      store_(store),
      tx_count(static_cast<int>(candidates.size())),
      rx_count(store ? store->rx_count : 0) {
  // One serving index per user, and every station starts in use.
  serving.assign(rx_count, 0);
  used.assign(tx_count, 1);
  number.reserve(tx_count);
  for (const Rfn_Tx& tx : candidates) number.push_back(tx.number);
  // Starts as the candidates' own numbers, in list order.
  used_station = number;
  ul_station_sum.assign(tx_count, 0.0);
  dl_station_power.assign(tx_count, 0.0);
  ul_user_power.assign(rx_count, 0.0);
  dl_user_power.assign(rx_count, 0.0);
  used_count = tx_count;
}

Rfn_Assignment& Rfn_Assignment::operator=(const Rfn_Assignment& other) {
  if (this == &other) return *this;
  // Copies only between assignments of the same station and user counts; the store pointer is not
  // copied.
  RFN_CHECK(tx_count == other.tx_count && rx_count == other.rx_count);
  serving = other.serving;
  used = other.used;
  number = other.number;
  used_station = other.used_station;
  ul_station_sum = other.ul_station_sum;
  dl_station_power = other.dl_station_power;
  ul_user_power = other.ul_user_power;
  dl_user_power = other.dl_user_power;
  total_ul_power = other.total_ul_power;
  max_ul_power = other.max_ul_power;
  used_count = other.used_count;
  objective_mode = other.objective_mode;
  succeeded = other.succeeded;
  return *this;
}

void Rfn_Assignment::best_server() {
  if (store_) store_->best_server(serving);
}

void Rfn_Assignment::use_all() {
  std::fill(used.begin(), used.end(), 1);
  used_count = tx_count;
}

void Rfn_Assignment::count_used() {
  used_count = static_cast<int>(std::count(used.begin(), used.end(), 1));
}

void Rfn_Assignment::update_sums() {
  std::fill(ul_station_sum.begin(), ul_station_sum.end(), 0.0);
  total_ul_power = 0.0;
  // With no users the maximum stays at -DBL_MAX and the total at 0.
  max_ul_power = -DBL_MAX;
  for (int j = rx_count - 1; j >= 0; --j) {
    const double p = ul_user_power[j];
    const int k = serving[j];
    // An out-of-range serving index or station adds nothing to a station's sum, but its power
    // still counts in the total and the maximum.
    if (k >= 0 && k < tx_count) {
      const int station = used_station[k];
      if (station >= 0 && station < tx_count) ul_station_sum[station] += p;
    }
    total_ul_power += p;
    if (max_ul_power < p) max_ul_power = p;
  }
}

// Fewer used stations wins outright; only equal counts compare the objective, after recomputing
// this assignment's sums, never the other's.
bool Rfn_Assignment::better_than(const Rfn_Assignment& other, bool recompute_first) {
  if (recompute_first) update_sums();
  if (other.used_count < used_count) return false;
  if (other.used_count == used_count) {
    if (!recompute_first) update_sums();
    return objective_better(other);
  }
  return true;
}

bool Rfn_Assignment::objective_better(const Rfn_Assignment& other) const {
  if (objective_mode == objective_power_sum) return total_ul_power < other.total_ul_power;
  if (objective_mode == objective_max_power) return max_ul_power < other.max_ul_power;
  return false;
}

// A ratio clipped to 1, e.g. a total of 3 against a maximum-power sum of 12 gives 0.25.
double Rfn_Assignment::objective() {
  update_sums();
  double x = 0.0;
  if (objective_mode == objective_power_sum) {
    // No users: nothing to relate, the objective is 0.
    if (store_ && store_->rx_max_power_sum > 0.0) x = total_ul_power / store_->rx_max_power_sum;
  } else if (objective_mode == objective_max_power && store_) {
    // Only users that have a maximum power in the store are compared.
    const int n = std::min<int>(rx_count, static_cast<int>(store_->rx_max_power.size()));
    for (int j = n - 1; j >= 0; --j) {
      const double r = ul_user_power[j] / store_->rx_max_power[j];
      if (r > x) x = r;
    }
  }
  if (x > 1.0) x = 1.0;
  return x;
}

// Returns 0 for an empty vector; otherwise scans from the last element down to the first.
double Rfn_Assignment::max_of(const std::vector<double>& v) {
  if (v.empty()) return 0.0;
  double x = v.back();
  for (size_t i = v.size() - 1; i-- > 0;)
    if (v[i] > x) x = v[i];
  return x;
}

double Rfn_Assignment::min_of(const std::vector<double>& v) {
  if (v.empty()) return 0.0;
  double x = v.back();
  for (size_t i = v.size() - 1; i-- > 0;)
    if (v[i] < x) x = v[i];
  return x;
}
