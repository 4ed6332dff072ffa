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
    {0, 0, 255},      // blue
    {255, 255, 0},    // yellow
    {160, 32, 240},   // violet
    {255, 165, 0},    // orange
    {0, 192, 192},    // cyan
    {165, 42, 42},    // brown
    {255, 128, 192},  // pink
    {0, 150, 0},      // green2
    {0, 150, 255},    // blue2
    {212, 212, 212},  // grey1
    {180, 180, 180},  // grey2
    {116, 116, 116},  // grey3
    {255, 255, 240},  // ivory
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
