#include "kit/polygon.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// Error-free transformations: a + b = x + y and a * b = x + y exactly.
inline void two_sum(double a, double b, double& x, double& y) {
  x = a + b;
  const double bv = x - a;
  const double av = x - bv;
  y = (a - av) + (b - bv);
}

inline void two_product(double a, double b, double& x, double& y) {
  x = a * b;
  y = std::fma(a, b, -x);
}

// Sign of the exact sum of the terms, accumulated as a non-overlapping expansion whose most
// significant non-zero component carries the sign.
int exact_sign(const double* terms, int n) {
  double e[24];
  int len = 0;
  for (int k = 0; k < n; ++k) {
    double q = terms[k];
    for (int i = 0; i < len; ++i) {
      double sum = 0.0, err = 0.0;
      two_sum(q, e[i], sum, err);
      e[i] = err;
      q = sum;
    }
    e[len++] = q;
  }
  for (int i = len - 1; i >= 0; --i) {
    if (e[i] > 0.0) return 1;
    if (e[i] < 0.0) return -1;
  }
  return 0;
}

bool in_box(const point& a, const point& b, const point& p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// p lies on the closed segment a-b.
bool on_segment(const point& a, const point& b, const point& p) { return orientation(a, b, p) == 0 && in_box(a, b, p); }

// The closed segments a-b and c-d share at least one point.
bool segments_meet(const point& a, const point& b, const point& c, const point& d) {
  const int o1 = orientation(a, b, c);
  const int o2 = orientation(a, b, d);
  const int o3 = orientation(c, d, a);
  const int o4 = orientation(c, d, b);
  if (o1 != o2 && o3 != o4 && o1 != 0 && o2 != 0 && o3 != 0 && o4 != 0) return true;
  return (o1 == 0 && in_box(a, b, c)) || (o2 == 0 && in_box(a, b, d)) || (o3 == 0 && in_box(c, d, a)) ||
         (o4 == 0 && in_box(c, d, b));
}

// The segments cross at one point interior to both, from one side to the other.
bool segments_cross(const point& a, const point& b, const point& c, const point& d) {
  const int o1 = orientation(a, b, c);
  const int o2 = orientation(a, b, d);
  const int o3 = orientation(c, d, a);
  const int o4 = orientation(c, d, b);
  return o1 * o2 < 0 && o3 * o4 < 0;
}

double signed_area(const std::vector<point>& v) {
  double twice = 0.0;
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) {
    const point& a = v[i];
    const point& b = v[(i + 1) % n];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2.0;
}

// The signed area of the vertices moved to the box's lower-left corner and divided by the
// box's width and height: every coordinate in [0, 1], so no product overflows. The sign is that of
// the plain signed area; the value is the area as a fraction of the box. 0 for a box of no width
// or height.
double unit_box_signed_area(const std::vector<point>& v) {
  if (v.empty()) return 0.0;
  double xmin = v[0].x, xmax = v[0].x, ymin = v[0].y, ymax = v[0].y;
  for (const point& p : v) {
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  if (!(xmax > xmin) || !(ymax > ymin)) return 0.0;
  // A box wider than the largest double is measured in halves.
  const auto unit = [](double t, double lo, double hi) {
    const double width = hi - lo;
    return std::isfinite(width) ? (t - lo) / width : (t / 2.0 - lo / 2.0) / (hi / 2.0 - lo / 2.0);
  };
  std::vector<point> u;
  u.reserve(v.size());
  for (const point& p : v) u.emplace_back(unit(p.x, xmin, xmax), unit(p.y, ymin, ymax));
  return signed_area(u);
}

// The orientation test on coordinates whose products stay finite (below 2^500 in magnitude).
int orientation_in_range(const point& a, const point& b, const point& c) {
  const double left = (a.x - c.x) * (b.y - c.y);
  const double right = (a.y - c.y) * (b.x - c.x);
  const double det = left - right;
  // Fast answer when the rounding error cannot change the sign.
  const double bound = 3.3306690738754716e-16 * (std::fabs(left) + std::fabs(right));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  // Exact: (a.x - c.x)(b.y - c.y) - (a.y - c.y)(b.x - c.x) expanded into six products.
  double t[12];
  two_product(a.x, b.y, t[0], t[1]);
  two_product(-a.x, c.y, t[2], t[3]);
  two_product(-c.x, b.y, t[4], t[5]);
  two_product(-a.y, b.x, t[6], t[7]);
  two_product(a.y, c.x, t[8], t[9]);
  two_product(c.y, b.x, t[10], t[11]);
  return exact_sign(t, 12);
}

}  // namespace

int orientation(const point& a, const point& b, const point& c) {
  const double largest = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y),
                                   std::fabs(c.x), std::fabs(c.y)});
  if (!(largest >= 0x1p500)) return orientation_in_range(a, b, c);
  // Larger coordinates are scaled by a power of two first, which keeps the sign: exact unless
  // some coordinate is below 2^-400 next to them and rounds away.
  const int e = 500 - std::ilogb(largest);
  const auto scaled = [e](const point& p) { return point(std::ldexp(p.x, e), std::ldexp(p.y, e)); };
  return orientation_in_range(scaled(a), scaled(b), scaled(c));
}

polygon::polygon(const std::vector<point>& vertices, check_kind check) : vertices_(vertices) {
  double area = signed_area(vertices_);
  if (!std::isfinite(area)) area = unit_box_signed_area(vertices_);  // coordinates too large
  if (area < 0.0) std::reverse(vertices_.begin(), vertices_.end());
  const bool ok = check == NO_CHECK || (check == SIMPLE && is_simple()) || (check == WEAKLY_SIMPLE && is_weakly_simple());
  if (!ok) {
    vertices_.clear();
    refused_ = true;
  }
}

bool polygon::is_simple() const {
  const std::size_t n = vertices_.size();
  if (n < 3) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (vertices_[i] == vertices_[(i + 1) % n]) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const point& a = vertices_[i];
    const point& b = vertices_[(i + 1) % n];
    for (std::size_t j = i + 1; j < n; ++j) {
      const point& c = vertices_[j];
      const point& d = vertices_[(j + 1) % n];
      if (j == i + 1) {
        // Neighbours a-b, b-d: only b in common, so d must not fold back onto a-b.
        if (on_segment(a, b, d) || on_segment(b, d, a)) return false;
      } else if (i == 0 && j == n - 1) {
        // Neighbours c-a, a-b.
        if (on_segment(a, b, c) || on_segment(c, a, b)) return false;
      } else if (segments_meet(a, b, c, d)) {
        return false;
      }
    }
  }
  return true;
}

bool polygon::is_weakly_simple() const {
  const std::size_t n = vertices_.size();
  if (n < 3) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const point& a = vertices_[i];
    const point& b = vertices_[(i + 1) % n];
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;
      if (segments_cross(a, b, vertices_[j], vertices_[(j + 1) % n])) return false;
    }
  }
  return true;
}

int polygon::side_of(const point& p) const {
  const std::size_t n = vertices_.size();
  if (n == 0) return -1;
  int winding = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const point& a = vertices_[i];
    const point& b = vertices_[(i + 1) % n];
    if (on_segment(a, b, p)) return 0;
    if (a.y <= p.y) {
      if (b.y > p.y && orientation(a, b, p) > 0) ++winding;
    } else if (b.y <= p.y && orientation(a, b, p) < 0) {
      --winding;
    }
  }
  return winding != 0 ? 1 : -1;
}

double polygon::area() const { return std::fabs(signed_area(vertices_)); }

double polygon::box_fraction() const { return std::fabs(unit_box_signed_area(vertices_)); }

point polygon::leftmost() const {
  if (vertices_.empty()) return point();
  return *std::min_element(vertices_.begin(), vertices_.end(), [](const point& a, const point& b) { return a.x < b.x; });
}

point polygon::rightmost() const {
  if (vertices_.empty()) return point();
  return *std::max_element(vertices_.begin(), vertices_.end(), [](const point& a, const point& b) { return a.x < b.x; });
}

point polygon::lowest() const {
  if (vertices_.empty()) return point();
  return *std::min_element(vertices_.begin(), vertices_.end(), [](const point& a, const point& b) { return a.y < b.y; });
}

point polygon::highest() const {
  if (vertices_.empty()) return point();
  return *std::max_element(vertices_.begin(), vertices_.end(), [](const point& a, const point& b) { return a.y < b.y; });
}

}  // namespace kit
