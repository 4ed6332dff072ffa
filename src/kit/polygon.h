#pragma once
// Simple polygons in the plane. The vertices are kept counter-clockwise: a list given clockwise
// (negative signed area) is reversed. Boundary decisions (side_of, simplicity) use exact
// orientation tests on the given doubles.
#include <vector>

#include "kit/point.h"

namespace kit {

class polygon {
 public:
  enum check_kind {
    NO_CHECK = 0,       // take the vertices as they are
    SIMPLE = 1,         // refuse unless simple
    WEAKLY_SIMPLE = 2,  // refuse when two edges cross properly (touching is allowed)
  };

  polygon() = default;  // the empty polygon
  // Builds the polygon from the vertex list, orientation made counter-clockwise. With a check
  // that the vertices fail (or fewer than three vertices under a check), the polygon is empty
  // and refused() is true: a refusal is reported, never fatal.
  explicit polygon(const std::vector<point>& vertices, check_kind check = NO_CHECK);

  bool refused() const { return refused_; }
  bool empty() const { return vertices_.empty(); }
  int size() const { return static_cast<int>(vertices_.size()); }
  const std::vector<point>& vertices() const { return vertices_; }
  auto begin() const { return vertices_.begin(); }
  auto end() const { return vertices_.end(); }

  // At least three vertices, no zero-length edge, and no two edges meet except neighbouring
  // edges at their common vertex.
  bool is_simple() const;
  // At least three vertices and no two edges cross properly.
  bool is_weakly_simple() const;

  // +1 inside, 0 on the boundary, -1 outside (non-zero winding rule); -1 for the empty polygon.
  int side_of(const point& p) const;

  // Area in square world units (>= 0: the vertices are counter-clockwise).
  double area() const;
  // The area as a fraction of the box of the vertices (0 to 1), computed on coordinates scaled
  // to that box so that it stays finite for any finite vertices; 0 for a box of no width or height.
  double box_fraction() const;

  // Extreme vertices (the first one found on ties); the empty polygon gives (0, 0).
  point leftmost() const;
  point rightmost() const;
  point lowest() const;
  point highest() const;
  double xmin() const { return leftmost().x; }
  double xmax() const { return rightmost().x; }
  double ymin() const { return lowest().y; }
  double ymax() const { return highest().y; }

 private:
  std::vector<point> vertices_;
  bool refused_ = false;
};

// Exact sign of the orientation of (a, b, c): +1 counter-clockwise (left turn), -1 clockwise,
// 0 collinear.
int orientation(const point& a, const point& b, const point& c);

}  // namespace kit
