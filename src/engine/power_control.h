#pragma once
// Helpers of the up-link power control. The power control itself is an operation of the
// link-data store (Rfn_LinkData::assign_power, link_data.h): for the used candidates it finds,
// per user, the candidate needing the least up-link transmit power given the interference of all
// other users, iterating until the powers settle within the tolerance.
//
// Variants: 0 Jacobi from the interference-free seed, 1 Jacobi from the users' maximum powers,
// 2 Gauss-Seidel seeded, 3 Gauss-Seidel from the maximum powers. Required power of user j at
// used candidate k, with I_k the power received at k from all users:
//   c(k, j) = ((I_k - q_j * G(k, j)) * a_j + N_k) * (ul_j / G(k, j))   [W]
#include <vector>

// Running statistic of a series of values.
struct Rfn_Statistic {
  double count = 0.0;
  double sum = 0.0;
  double sum_of_squares = 0.0;
  double minimum = 1.7976931348623157e308;
  double maximum = -1.7976931348623157e308;
  void add(double x);
};

// Width of the vector instructions a Jacobi iteration uses [bits]: 512, 256, 128, or 0 for plain
// code; the widest the processor offers unless narrowed. Every width gives the same values (only
// multiplies, adds and compares, in the formula's order; every dot product summed in ascending
// user order).
int power_control_vector_bits();
// Narrows (or restores) the width, capped at what the processor offers; returns the width now
// in force. Tests use it to compare every path with the plain formulas.
int set_power_control_vector_bits(int bits);

// True when v[i] > limit[i] (strictly) for some i, examined from the last index down.
bool exceeds_limit(const std::vector<double>& v, const std::vector<double>& limit);
// Largest over all j of max(p_j / q_j, q_j / p_j); 1 for empty vectors.
double max_power_ratio(const std::vector<double>& p, const std::vector<double>& q);
