// Writes a synthetic terrain pair: a height file NAME.map with gentle hills and its clutter file
// NAME.urb with a street grid of building blocks.
//
//   make_terrain NAME.map [columns rows gridsize xlc ylc]
//
// Defaults: 200 columns, 160 rows, 10 m cells, cell (0, 0) centred at (5, 5).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "maps/terrain.h"
#include "maps/terrain_writer.h"

namespace {

bool read_number(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 7) {
    std::fprintf(stderr, "usage: %s NAME.map [columns rows gridsize xlc ylc]\n", argv[0]);
    return 1;
  }
  const std::string map = argv[1];
  double v[5] = {200, 160, 10, 5, 5};
  for (int i = 0; argc == 7 && i < 5; ++i)
    if (!read_number(argv[2 + i], v[i])) {
      std::fprintf(stderr, "%s: not a number: %s\n", argv[0], argv[2 + i]);
      return 1;
    }
  if (v[0] < 2 || v[0] > 32767 || v[1] < 2 || v[1] > 32767 || !(v[2] > 0)) {
    std::fprintf(stderr, "%s: columns and rows must be 2..32767, the grid size above 0\n", argv[0]);
    return 1;
  }
  const std::string urb = clutter_file_name(map);
  if (urb == map) {
    std::fprintf(stderr, "%s: the height file's name must contain \".map\"\n", argv[0]);
    return 1;
  }

  height_file_layout hl;
  hl.cols = static_cast<std::uint32_t>(v[0]);
  hl.rows = static_cast<std::uint32_t>(v[1]);
  hl.gridsize = v[2];
  hl.xlc = v[3];
  hl.ylc = v[4];
  // Hills of some 20 m over a base of 100 m, with a wavelength of about 80 cells.
  auto height = [](std::uint32_t x, std::uint32_t y) {
    const double h = 110.0 + 10.0 * std::sin(x * 0.08) * std::cos(y * 0.07);
    return static_cast<std::int16_t>(std::lround(h));
  };
  // Blocks of 8 by 6 cells separated by streets 3 cells wide; every fifth block is a park.
  auto building = [](std::uint32_t x, std::uint32_t y) {
    const std::uint32_t bx = x / 11, by = y / 9;
    return x % 11 >= 3 && y % 9 >= 3 && (bx + 2 * by) % 5 != 0;
  };
  if (!write_height_file(map, hl, height) || !write_clutter_file(urb, clutter_layout_of(hl), building)) {
    std::fprintf(stderr, "%s: cannot write %s or %s\n", argv[0], map.c_str(), urb.c_str());
    return 1;
  }
  std::printf("%s and %s: %u columns, %u rows, %g m cells\n", map.c_str(), urb.c_str(), hl.cols, hl.rows, hl.gridsize);
  return 0;
}
