#pragma once
// Down-link check of a converged up-link assignment. The store's entry point
// (Rfn_LinkData::validate_downlink, link_data.h) runs it when asked and the store's validate flag
// is set; solve_downlink below is the check itself. For the K serving stations it solves, for
// the total transmit powers P [W],
//   P_s = pilot_s + sum over the users j of s of f_j * (N_j + sum over serving t of w * G(t, j) * P_t)
// with f_j = F(s, j) / G(s, j) and w = alpha_s for t = s, 1 otherwise; the serving stations are
// numbered in ascending station number. Then, each failure ending the check at once:
//   1. a singular system (a pivot below kit::singular_pivot in magnitude) fails;
//   2. a negative (or undefined) total fails;
//   3. a total above the station's maximum power fails;
//   4. every user's down-link power f_j * (N_j + sum over t of w * G(t, j) * P_t) is written; a
//      user above its station's maximum channel power fails the check after all are written;
//   5. success writes the station totals by station number (0 for stations serving nobody).
#include <vector>

class Rfn_LinkData;

// Working data of the check, kept by the store so that repeated checks reuse the storage.
struct Rfn_DownlinkWork {
  std::vector<int> used_rows;          // candidate position of every used candidate, reduced order
  std::vector<int> dense_of;           // reduced index -> dense number, -1 when not serving
  std::vector<int> serving_list;       // dense number -> reduced index
  std::vector<double> system;          // K x K system, row-major
  std::vector<double> rhs;             // K
  std::vector<double> totals;          // K station totals [W]
  std::vector<double> user_factor;     // n: F / G of the user's own station
  std::vector<double> user_received;   // n: down-link power received from the serving stations [W]
  std::vector<double> station_total;   // nTx, by station number [W]
};

// The check over the store's data for the used candidates (used: flag 1/0 per candidate), the
// serving reduced index of every user and the station number nu of every reduced index: steps 1
// to 5 above, writing dl_user (n) and dl_station (nTx). False also when the sizes do not fit or a
// user has no used serving station.
bool solve_downlink(const Rfn_LinkData& store, Rfn_DownlinkWork& work, std::vector<double>& dl_user,
                    std::vector<double>& dl_station, const std::vector<int>& serving,
                    const std::vector<int>& used, const std::vector<int>& nu);
