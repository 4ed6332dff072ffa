#pragma once
// Colour legends of the map displays: a value range divided into classes of equal width, each
// class with a colour of the window kit's palette; item 0 (black) takes the values below the
// range and the last item (red) the values above it, and NaN.
#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>

// One class of a legend: values below `value` belong to it or to an earlier class.
class Rfn_Legend_item {
 public:
  double value = DBL_MAX;  // upper bound of the class
  int32_t colour = 2;      // palette index (a fresh item is red)

  Rfn_Legend_item() = default;
  Rfn_Legend_item(double value, int32_t colour);
  Rfn_Legend_item(const Rfn_Legend_item&) = default;
  Rfn_Legend_item& operator=(const Rfn_Legend_item&) = default;
  virtual ~Rfn_Legend_item() = default;
};

// Palette indices of the classes, repeated from the first after the 14th: grey3, grey2, grey1,
// ivory, violet, pink, cyan, green2, blue2, blue, brown, orange, yellow, green.
inline constexpr std::array<int32_t, 14> rfn_legend_class_colours = {15, 14, 13, 16, 6, 10, 8, 11, 12, 4, 9, 7, 5, 3};

class Rfn_Legend {
 public:
  static constexpr int32_t max_items = 30;
  static constexpr int32_t max_classes = max_items - 2;

  bool explicit_thresholds;  // false: uniform classes; true: the items' values
  double min;                // start of the classified range
  double max;                // start + (n - 1) * step
  double scale;              // (n - 1) / (max - min), 1 / step; +inf for a flat range
  int32_t last;              // index of the overflow item, n + 1
  std::array<Rfn_Legend_item, max_items> items;  // 0..n+1 in use

  // n classes (2..28) of width step from start.
  Rfn_Legend(bool explicit_thresholds, int32_t n, double start, double step);
  Rfn_Legend(const Rfn_Legend&) = default;
  Rfn_Legend& operator=(const Rfn_Legend&) = default;
  virtual ~Rfn_Legend() = default;

  // Index of the item that v falls into, 0..last.
  int32_t index_of(double v) const;
  // Palette colour of v's item.
  int32_t color_of(double v) const { return items[static_cast<size_t>(index_of(v))].colour; }
};
