#include "kit/color.h"

namespace kit {

namespace {
struct rgb {
  int r, g, b;
};
constexpr rgb palette[palette_size] = {
    {255, 255, 255},  // white
    {0, 0, 0},        // black
    {255, 0, 0},      // red
    {0, 255, 0},      // green
    {0, 0, 160},      // blue
    {255, 255, 0},    // yellow
    {128, 0, 255},    // violet
    {255, 128, 0},    // orange
    {0, 255, 255},    // cyan
    {128, 0, 0},      // brown
    {255, 0, 255},    // pink
    {0, 128, 128},    // green2
    {100, 100, 255},  // blue2
    {220, 220, 220},  // grey1
    {175, 175, 175},  // grey2
    {128, 128, 128},  // grey3
    {255, 255, 230},  // ivory
};
}  // namespace

void color::get_rgb(int& r, int& g, int& b) const {
  if (index_ < 0 || index_ >= palette_size) {
    r = g = b = 0;
    return;
  }
  r = palette[index_].r;
  g = palette[index_].g;
  b = palette[index_].b;
}

}  // namespace kit
