#pragma once
// The assignment record: over a fixed list of candidate base stations, which candidates are used,
// which used candidate serves each user, the up-link and down-link powers of users and stations,
// the totals and the objective mode by which two records are compared ("better": fewer used
// stations first, then the objective).
//
// A user's serving entry is a reduced index k among the used candidates; used_station[k] is that
// candidate's station number. The per-station vectors are indexed by station number, which for
// the controller's candidate lists runs over exactly 0..nTx-1; numbers outside that range are
// skipped wherever a per-station vector is written.
#include <algorithm>
#include <iosfwd>
#include <list>
#include <vector>

#include "network/station.h"

class Rfn_LinkData;

class Rfn_Assignment {
 public:
  // Objective modes.
  static constexpr int objective_power_sum = 0;    // "PS": total up-link power
  static constexpr int objective_max_power = 1;    // "MP": largest user up-link power

  // Sized for the candidates and the store's users; every candidate used, station numbers from
  // the candidates, serving entries 0, powers and totals 0.
  Rfn_Assignment(Rfn_LinkData* store, int objective_mode, const std::list<Rfn_Tx>& candidates);
  Rfn_Assignment(const Rfn_Assignment&) = default;
  // Copies the arrays, the vectors, the totals, the used count and the objective mode; the store
  // and the two counts stay. Both records must have the same sizes.
  Rfn_Assignment& operator=(const Rfn_Assignment& other);

  // Start assignment: every user at the candidate of largest gain (ties to the lowest index), -1
  // when there is no candidate.
  void best_server();
  void use_all();
  // Uses exactly the candidates whose indices are listed (indices outside the list are ignored);
  // the used count is the number of flags set.
  template <class IndexRange>
  void set_used(const IndexRange& indices) {
    std::fill(used.begin(), used.end(), 0);
    for (int i : indices)
      if (i >= 0 && i < tx_count) used[i] = 1;
    count_used();
  }
  // Per-station up-link sums, total and largest user up-link power from serving and powers.
  void update_sums();
  // Whether this record is better than the other: fewer used stations, or as many and a better
  // objective. Recomputes this record's sums (first, or only when the counts are equal).
  bool better_than(const Rfn_Assignment& other, bool recompute_first);
  // By this record's mode: strictly smaller total (0) or largest user power (1).
  bool objective_better(const Rfn_Assignment& other) const;
  // Objective in [0, 1]: total / sum of maximum powers (0), or the largest power relative to the
  // user's own maximum (1).
  double objective();
  // Largest and smallest element, walking from the last; 0 for an empty vector.
  static double max_of(const std::vector<double>& v);
  static double min_of(const std::vector<double>& v);
  // The body of the assignment file (assignment_file.h).
  std::ostream& write(std::ostream& out) const;

  Rfn_LinkData* store() const { return store_; }
  int candidate_count() const { return tx_count; }
  int user_count() const { return rx_count; }

  std::vector<int> serving;                // per user, reduced index of the serving candidate
  std::vector<int> used;                   // per candidate, 1 used / 0 not
  std::vector<int> number;                 // per candidate, station number
  std::vector<int> used_station;           // per reduced index, station number (nu)
  std::vector<double> ul_station_sum;      // per station number, up-link sum of its users [W]
  std::vector<double> dl_station_power;    // per station number, total down-link power [W]
  std::vector<double> ul_user_power;       // per user [W]
  std::vector<double> dl_user_power;       // per user [W]
  double total_ul_power = 0.0;             // [W]
  double max_ul_power = 0.0;               // [W]
  int used_count = 0;
  int objective_mode = objective_power_sum;
  // Whether the last power control on this record (with its down-link check when asked)
  // succeeded; the powers of a failed record are an unconverged iterate, not a result.
  bool succeeded = false;

 private:
  void count_used();

  Rfn_LinkData* store_;
  int tx_count;
  int rx_count;
};
