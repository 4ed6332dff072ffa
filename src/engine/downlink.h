#pragma once
// Down-link check of a converged up-link assignment (Rfn_LinkData::validate_downlink,
// link_data.h). For the K serving stations it solves, for the total transmit powers P [W],
//   P_s = pilot_s + sum over the users j of s of f_j * (N_j + sum over serving t of w * G(t, j) * P_t)
// with f_j = F(s, j) / G(s, j) and w = alpha_s for t = s, 1 otherwise; the serving stations are
// numbered in ascending station number. Then, each failure ending the check at once:
//   1. a singular system (a pivot below kit::singular_pivot in magnitude) fails;
//   2. a negative (or undefined) total fails;
//   3. a total above the station's maximum power fails;
//   4. every user's down-link power f_j * (N_j + sum over t of w * G(t, j) * P_t) is written; a
//      user above its station's maximum channel power fails the check after all are written;
//   5. success writes the station totals by station number (0 for stations serving nobody).
