// Writes the sample city into a directory (default "examples"): a synthetic town of 2 km x 2 km
// in 4 m cells with a street grid, building blocks, a park and some relief.
//   terrain.map + terrain.urb   heights (ground plus buildings) and the building clutter
//   bs.dtx                      50 candidate base-station sites
//   mu.drx                      300 mobile users in the streets
//   mu_dis.drd                  a grid distribution of 20 x 20 cells of 100 m
//   mu_poly.drd                 a polygon distribution of five districts
//   Entrada.ent + Datos.ent     an IMT-2000 traffic file and user-parameter file, both equal to
//                               the traffic model's built-in values (one urban square of 1 km)
// The output is the same on every run: all randomness comes from one fixed-seed generator.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "kit/file_writer.h"
#include "maps/terrain_writer.h"

namespace {

constexpr std::uint32_t cells = 500;   // per side
constexpr double cell = 4.0;           // cell spacing [m]
constexpr std::uint32_t block = 25;    // one block with its street: 100 m
constexpr std::uint32_t street = 5;    // street width: 20 m

// A uniform double in [0, 1) from the generator's raw bits, the same on every platform.
double uniform(std::mt19937_64& g) { return static_cast<double>(g() >> 11) * 0x1.0p-53; }

bool in_park(std::uint32_t col, std::uint32_t row) {
  // Two blocks of open ground west of the centre.
  return col >= 150 && col < 200 && row >= 250 && row < 300;
}

bool is_building(std::uint32_t col, std::uint32_t row) {
  if (in_park(col, row)) return false;
  return col % block >= street && row % block >= street;
}

// Ground height [m]: a hill in the north-east and a gentle slope down to the south-west.
double ground(std::uint32_t col, std::uint32_t row) {
  const double x = col * cell, y = row * cell;
  const double dx = x - 1500.0, dy = y - 1500.0;
  return 40.0 + 0.01 * (x + y) + 25.0 * std::exp(-(dx * dx + dy * dy) / (2.0 * 300.0 * 300.0));
}

// Building height [m]: taller towards the centre, varying from block to block.
double building_height(std::uint32_t col, std::uint32_t row) {
  const std::uint32_t bx = col / block, by = row / block;
  const double cx = bx - 9.5, cy = by - 9.5;
  const double base = 12.0 + 24.0 * std::exp(-(cx * cx + cy * cy) / 30.0);
  return base + static_cast<double>((bx * 7 + by * 13) % 5) * 3.0;
}

std::int16_t surface(std::uint32_t col, std::uint32_t row) {
  const double h = ground(col, row) + (is_building(col, row) ? building_height(col, row) : 0.0);
  return static_cast<std::int16_t>(std::lround(h));
}

double centre(std::uint32_t index) { return cell / 2 + index * cell; }

bool write_text(const std::filesystem::path& path, const std::string& text) {
  return kit::write_file(path.string(), text);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : "examples";
  std::filesystem::create_directories(dir);
  std::mt19937_64 random(20240611);

  height_file_layout hl;
  hl.rows = hl.cols = cells;
  hl.xlc = hl.ylc = centre(0);
  hl.gridsize = cell;
  clutter_file_layout cl;
  cl.rows = cl.cols = cells;
  cl.x0 = cl.y0 = centre(0);
  cl.cellsize = cell;
  bool ok = write_height_file((dir / "terrain.map").string(), hl, surface);
  ok = write_clutter_file((dir / "terrain.urb").string(), cl, is_building) && ok;

  // Candidate sites anywhere in the town but its outer 100 m.
  std::string text;
  char line[96];
  for (int k = 0; k < 50; ++k) {
    const double x = 100.0 + 1800.0 * uniform(random);
    const double y = 100.0 + 1800.0 * uniform(random);
    std::snprintf(line, sizeof line, "%d %.1f %.1f\n", k, x, y);
    text += line;
  }
  ok = write_text(dir / "bs.dtx", text) && ok;

  // Users on street cells only, tested at the position the file holds (one decimal), so that
  // rounding never moves a user onto a building.
  text.clear();
  for (int k = 0; k < 300;) {
    const double x = std::round(20000.0 * uniform(random)) / 10.0;
    const double y = std::round(20000.0 * uniform(random)) / 10.0;
    const auto col = static_cast<std::uint32_t>(x / cell), row = static_cast<std::uint32_t>(y / cell);
    if (col >= cells || row >= cells || is_building(col, row)) continue;
    std::snprintf(line, sizeof line, "%d %.1f %.1f\n", k, x, y);
    text += line;
    ++k;
  }
  ok = write_text(dir / "mu.drx", text) && ok;

  // Grid distribution: users per 100 m cell, densest in the centre; the southern row first.
  text = "ncols 20\nnrows 20\nxllcorner 50\nyllcorner 50\ncellsize 100\nNODATA_value -9999\n";
  for (int j = 0; j < 20; ++j) {
    for (int i = 0; i < 20; ++i) {
      const double cx = i - 9.5, cy = j - 9.5;
      const long count = std::lround(150.0 + 1200.0 * std::exp(-(cx * cx + cy * cy) / 25.0));
      text += std::to_string(count) + (i + 1 < 20 ? " " : "\n");
    }
  }
  ok = write_text(dir / "mu_dis.drd", text) && ok;

  // Polygon distribution: a centre, two districts and a strip along the southern edge.
  text =
      "5\n"
      "4  800 800  1200 800  1200 1200  800 1200\n  90000\n"
      "6  200 1200  800 1200  800 1800  500 1800  500 1500  200 1500\n  40000\n"
      "5  1200 1200  1800 1200  1800 1800  1500 1900  1200 1800\n  50000\n"
      "4  100 100  1900 100  1900 300  100 300\n  20000\n"
      "4  1300 400  1700 400  1700 800  1300 800\n  0\n";
  ok = write_text(dir / "mu_poly.drd", text) && ok;

  // IMT-2000 traffic tables: the traffic model's defaults.
  text =
      "DATOS IMT2000\n"
      "Occupancy={1,1,1,0.8,1,0.5}\n"
      "Average_Call_Dur={53.3,13.9,30,180,156,120}\n"
      "BitRate_DL={2000,384,14,128,14,16}\n"
      "F_Asym={0.005,0.026,1,1,1,1}\n"
      "URBAN\n"
      "Pedestrian\n"
      "Lambda={0.06,0.06,0.03,0.06,0.03,0.6}\n"
      "Penetration_Rate={0.047,0.077,0.25,0.005,0.1,0.6}\n"
      "Vehiculos\n"
      "Lambda={0.004,0.004,0.002,0.004,0.002,0.6}\n"
      "Penetration_Rate={0.047,0.077,0.25,0.005,0.1,0.6}\n"
      "Negocios\n"
      "Lambda={0.12,0.12,0.06,0.12,0.06,1.0}\n"
      "Penetration_Rate={0.05,0.08,0.25,0.01,0.1,0.6}\n"
      "Domestico\n"
      "Lambda={0.06,0.06,0.03,0.06,0.03,0.13}\n"
      "Penetration_Rate={0.047,0.047,0.25,0.005,0.1,0.6}\n"
      "SUBURBAN\n"
      "Lambda={0.06,0.06,0.03,0.06,0.03,0.13}\n"
      "Penetration_Rate={0.047,0.047,0.25,0.005,0.1,0.6}\n"
      "RURAL\n"
      "Lambda={0.004,0.004,0.002,0.004,0.002,0.5}\n"
      "Penetration_Rate={0.047,0.047,0.25,0.005,0.1,0.6}\n";
  ok = write_text(dir / "Entrada.ent", text) && ok;

  // IMT-2000 user parameters: the defaults, one urban square of 1 km in the south-west of town.
  text =
      "DATOS\n"
      "Enlace=Uplink\n"
      "Rp={8,64,144,384,30.4,60.8,243.2}\n"
      "Eb_NoUP_In={4.8,2.3,2.3,2.3,1.5,1.5,1.5}\n"
      "Eb_NoDL_In={6.7,1.9,1.9,1.9,1.2,1.2,1.2}\n"
      "Eb_NoUP_Out={5.8,3.1,2.48,2.2,2.65,2.45,1.4}\n"
      "Eb_NoDL_Out={7.8,2.8,2,2.15,2.1,1.78,1.05}\n"
      "Ep={1,1,1,1,0.9,0.9,0.9}\n"
      "poligono=1\n"
      "densidad=291160\n"
      "quien={1,1,1,1,1}\n"
      "vertices=4\n"
      "(0,0)\n"
      "(0,1000)\n"
      "(1000,1000)\n"
      "(1000,0)\n";
  ok = write_text(dir / "Datos.ent", text) && ok;

  if (!ok) {
    std::cerr << "make_examples: cannot write the sample city into " << dir << "\n";
    return 1;
  }
  std::cout << "sample city written to " << dir << "\n";
  return 0;
}
