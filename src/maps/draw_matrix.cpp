// Rendering of a matrix of doubles into a map window through a legend.
#include <cstdio>
#include <cstring>

#include "kit/color.h"
#include "kit/window.h"
#include "maps/grid.h"
#include "maps/legend.h"
#include "maps/matrix.h"
#include "maps/pixmap.h"

void Rfn_Grid::draw_matrix(kit::window& w, const Rfn_MatrixT<double, double>& m, const Rfn_Legend& legend,
                           uint32_t px0, uint32_t py0, uint32_t px1, uint32_t py1, uint32_t bottom_margin) const {
  const int win_w = w.width();
  const int win_h = w.height() - static_cast<int>(bottom_margin);
  if (win_w <= 0 || win_h <= 0 || m.count == 0) return;
  const auto W = static_cast<uint32_t>(win_w);
  const auto H = static_cast<uint32_t>(win_h);

  // The whole window resampled: pixel (c, r) takes m's element at row trunc(r * m.rows / H),
  // column trunc(c * m.cols / W); row 0 of m lands in pixel row 0 at the bottom.
  Rfn_MatrixT<double, double> resampled(H, W, 0.0);
  resampled.resample(m);

  const auto colours = static_cast<uint32_t>(legend.last) + 1;
  Rfn_Pixmap pixmap(W, H, colours);
  for (uint32_t k = 0; k < colours; ++k) {
    int r = 0, g = 0, b = 0;
    kit::color(legend.items[k].colour).get_rgb(r, g, b);
    std::printf("r %d g %d b %d\n", r, g, b);
    pixmap.set_color(k, r, g, b);
  }

  // Classify only inside the rectangle (kept inside the window); other pixels stay NUL and
  // are not part of the image.
  if (px1 >= W) px1 = W - 1;
  if (py1 >= H) py1 = H - 1;
  const uint32_t cpp = pixmap.chars_per_pixel;
  const double* values = resampled.plain_data();
  if (px0 <= px1 && py0 <= py1) {
    for (uint32_t py = py1 + 1; py-- > py0;) {
      char* line = pixmap.pixel_line(H - 1 - py);
      const double* row = values + static_cast<size_t>(py) * W;
      for (uint32_t px = px1 + 1; px-- > px0;) {
        const auto k = static_cast<uint32_t>(legend.index_of(row[px]));
        std::memcpy(line + static_cast<size_t>(px) * cpp, pixmap.symbol(k), cpp);
      }
    }
  }

  kit::pixrect* image = w.create_pixrect(pixmap.lines);
  if (image) {
    w.put_pixrect(0.0, 0.0, image);
    w.del_pixrect(image);
  }
}
