/*
 * Points in the plane and in space, each a plain pair or triple of doubles with squared and true
 * Euclidean distances and exact equality; a space point becomes a plane point by dropping its
 * height.
 */
#pragma once
// Plane and space points in world coordinates (metres for the model code).
#include <cmath>

namespace kit {

struct point {
  double x = 0.0;
  double y = 0.0;

  constexpr point() = default;
  constexpr point(double px, double py) : x(px), y(py) {}

  constexpr double xcoord() const { return x; }
  constexpr double ycoord() const { return y; }

  // Squared Euclidean distance [m^2].
  constexpr double sqr_dist(const point& q) const {
    const double dx = x - q.x;
    const double dy = y - q.y;
    return dx * dx + dy * dy;
  }
  // Euclidean distance [m].
  double distance(const point& q) const { return std::sqrt(sqr_dist(q)); }

  // Exact comparison of the doubles: 0.0 equals -0.0, and a point with a NaN coordinate is unequal
  // to itself.
  friend constexpr bool operator==(const point& a, const point& b) { return a.x == b.x && a.y == b.y; }
};

struct d3_point {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr d3_point() = default;
  constexpr d3_point(double px, double py, double pz) : x(px), y(py), z(pz) {}

  constexpr double xcoord() const { return x; }
  constexpr double ycoord() const { return y; }
  constexpr double zcoord() const { return z; }
  // Drops z: (1, 2, 5) gives (1, 2).
  constexpr point project_xy() const { return point(x, y); }

  constexpr double sqr_dist(const d3_point& q) const {
    const double dx = x - q.x;
    const double dy = y - q.y;
    const double dz = z - q.z;
    return dx * dx + dy * dy + dz * dz;
  }
  // Square root of sqr_dist: from (0, 0, 0) to (1, 2, 2) the squares sum to 9, giving 3.
  double distance(const d3_point& q) const { return std::sqrt(sqr_dist(q)); }

  friend constexpr bool operator==(const d3_point& a, const d3_point& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  }
};

}  // namespace kit
