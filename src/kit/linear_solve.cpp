#include "kit/linear_solve.h"

#include <Eigen/Dense>
#include <cmath>

namespace kit {

bool solve_linear(int n, const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& x) {
  if (n <= 0) return false;
  const auto size = static_cast<std::size_t>(n);
  if (a.size() != size * size || b.size() != size) return false;
  Eigen::MatrixXd m(n, n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) m(r, c) = a[static_cast<std::size_t>(r) * size + static_cast<std::size_t>(c)];
  // Partial-pivot LU; the diagonal of U holds the pivots. A pivot below the threshold (or not
  // finite) marks the system singular instead of producing infinities.
  const Eigen::PartialPivLU<Eigen::MatrixXd> lu(m);
  const Eigen::MatrixXd& packed = lu.matrixLU();
  for (int k = 0; k < n; ++k) {
    const double pivot = packed(k, k);
    if (!std::isfinite(pivot) || std::fabs(pivot) < singular_pivot) return false;
  }
  Eigen::VectorXd rhs(n);
  for (int r = 0; r < n; ++r) rhs(r) = b[static_cast<std::size_t>(r)];
  const Eigen::VectorXd sol = lu.solve(rhs);
  std::vector<double> out(size);
  for (int r = 0; r < n; ++r) {
    if (!std::isfinite(sol(r))) return false;
    out[static_cast<std::size_t>(r)] = sol(r);
  }
  x = std::move(out);
  return true;
}

}  // namespace kit
