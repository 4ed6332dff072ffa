/*
 * Fills a legend's items from a start, a step and a class count, and finds the item for a value:
 * with explicit thresholds by scanning the items' upper bounds, otherwise by arithmetic on classes
 * of equal width.
 */
#include "maps/legend.h"

#include <cmath>

#include "maps/check.h"

Rfn_Legend_item::Rfn_Legend_item(double v, int32_t c) : value(v), colour(c) {}

Rfn_Legend::Rfn_Legend(bool explicit_thresholds_, int32_t n, double start, double step)
    : explicit_thresholds(explicit_thresholds_) {
  RFN_CHECK(n >= 2 && n <= max_classes);
  items[0] = Rfn_Legend_item(start, 1);  // black: below the range
  // Item i's upper bound is start + i * step: with start 0, step 10 and n 3, items 1..3 end at 10,
  // 20 and 30 with colours 15, 14 and 13, and item 4 is red.
  for (int32_t i = 1; i <= n; ++i)
    items[static_cast<size_t>(i)] = Rfn_Legend_item(start + i * step, rfn_legend_class_colours[static_cast<size_t>((i - 1) % 14)]);
  items[static_cast<size_t>(n + 1)] = Rfn_Legend_item(DBL_MAX, 2);  // red: overflow
  min = start;
  max = start + (n - 1) * step;
  scale = (n - 1) / (max - min);
  last = n + 1;
}

int32_t Rfn_Legend::index_of(double v) const {
  if (std::isnan(v)) return last;
  if (explicit_thresholds) {
    for (int32_t k = 0; k <= last; ++k)
      if (items[static_cast<size_t>(k)].value > v) return k;
    return last;
  }
  if (v < min) return 0;
  if (v >= max) return last;
  // With min 0, max 20 and n 3, scale is 0.1, so v = 15 gives f = 1 and index 2.
  const double f = std::floor((v - min) * scale);
  // v lies in [min, max): f is 0..n-2, at most n-1 after rounding.
  if (!(f >= 0.0)) return 1;
  if (f >= last - 1) return last - 1;
  return static_cast<int32_t>(f) + 1;
}
