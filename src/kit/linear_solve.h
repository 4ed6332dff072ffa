#pragma once
// Dense linear systems A x = b by Gaussian elimination with partial pivoting.
#include <vector>

namespace kit {

// The smallest pivot magnitude accepted; a smaller pivot marks the matrix singular.
inline constexpr double singular_pivot = 1e-12;

// Solves the n by n system a x = b (a row-major, n * n entries; b n entries). Returns false and
// leaves x unchanged when the sizes do not fit or a pivot falls below singular_pivot in
// magnitude; never aborts.
bool solve_linear(int n, const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& x);

}  // namespace kit
