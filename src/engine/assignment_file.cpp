/*
 * Writes the plain-text assignment report. Rfn_Assignment::write prints the summary, the per-user
 * table and the per-station table. write_assignment_file frames that body with separator lines and
 * appends the stations' label table. The dBm conversion and the extreme-power helper are local to
 * this file.
 */
#include "engine/assignment_file.h"

#include <cmath>

namespace {

// For example, 0.001 W gives 10 * -3 + 30 = 0 dBm, and 1 W gives 30 dBm.
double dbm(double watts) { return 10.0 * std::log10(watts) + 30.0; }

// Largest or smallest user power in dBm; 0 when there is no user.
double extreme_dbm(const std::vector<double>& v, bool largest) {
  if (v.empty()) return 0.0;
  return dbm(largest ? Rfn_Assignment::max_of(v) : Rfn_Assignment::min_of(v));
}

}  // namespace

std::ostream& Rfn_Assignment::write(std::ostream& out) const {
  double dl_total = 0.0;
  // The down-link total is summed from the last user to the first and printed in watts, not dBm.
  for (int j = rx_count - 1; j >= 0; --j) dl_total += dl_user_power[j];
  out << "# number of rx in input               : " << rx_count << std::endl;
  out << "# number of tx in input               : " << tx_count << std::endl;
  out << "# number of tx used in assignation    : " << used_count << std::endl;
  out << "# maximum rx uplink power             : " << extreme_dbm(ul_user_power, true) << " [dBm]"
      << std::endl;
  out << "# minimum rx uplink power             : " << extreme_dbm(ul_user_power, false) << " [dBm]"
      << std::endl;
  out << "# total transmitted rx uplink power   : " << total_ul_power << " [W]" << std::endl;
  out << "# maximum rx downlink power           : " << extreme_dbm(dl_user_power, true) << " [dBm]"
      << std::endl;
  out << "# minimum rx downlink power           : " << extreme_dbm(dl_user_power, false) << " [dBm]"
      << std::endl;
  out << "# total transmitted rx downlink power : " << dl_total << " [W]" << std::endl;
  out << assignment_separator << std::endl;
  out << "# rx number, tx assigned, rx uplink power [dBm], rx downlink power [dBm]" << std::endl;
  for (int j = 0; j < rx_count; ++j) {
    // A serving entry outside the used candidates has no station: -1.
    const int k = serving[j];
    // Both bounds are checked because best_server writes -1 when there is no candidate; such a
    // user prints station -1 instead of indexing used_station.
    const int station = k >= 0 && k < used_count && k < tx_count ? used_station[k] : -1;
    out << j << ", " << station << ", " << dbm(ul_user_power[j]) << ", " << dbm(dl_user_power[j])
        << std::endl;
  }
  out << assignment_separator << std::endl;
  out << "# tx number, tx uplink power [W], tx downlink power [W]" << std::endl;
  // i is used as a station number, since the per-station vectors are indexed by station number.
  for (int i = 0; i < tx_count; ++i)
    out << i << ", " << ul_station_sum[i] << ", " << dl_station_power[i] << std::endl;
  return out;
}

void write_assignment_file(std::ostream& out, const Rfn_Assignment& record,
                           const std::list<Rfn_Tx>& stations) {
  out << assignment_separator << std::endl;
  record.write(out);
  out << assignment_separator << std::endl;
  out << "# base station number/label table: " << std::endl;
  // Labels are numbered by their position in the given list, counting from 0.
  int k = 0;
  for (const Rfn_Tx& tx : stations) out << k++ << " : " << tx.label << std::endl;
  out << assignment_separator << std::endl;
}
