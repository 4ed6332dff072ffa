#pragma once
// The grid form of a mobile-user distribution: a raster of square cells with a number of users
// in each, read from a text file of white-space separated tokens:
//
//   ncols N  nrows M  xllcorner X  yllcorner Y  cellsize CS  NODATA_value V  then N*M counts
//
// Keys are exact (case matters) and in this order; N, M >= 2, CS > 0. (X, Y) is the centre of
// the south-western cell. The counts run row by row from the SOUTHERN row (row 0), west to east
// within a row. Each count is 0..65535; -1..-32768 are taken modulo 65536 (-1 is 65535 users);
// the no-data value (a signed 32-bit integer) has no special meaning. Nothing after the last
// count is read.
#include <cstdint>
#include <istream>

#include "maps/grid.h"
#include "maps/legend.h"
#include "maps/matrix.h"
#include "traffic/distribution.h"

// Largest number of cells a grid distribution may have (4096 x 4096).
inline constexpr std::uint64_t max_grid_distribution_cells = 4096ull * 4096ull;

class Rfn_RxGridDistribution : public Rfn_RxDistribution {
 public:
  Rfn_Legend legend{false, 14, 0.0, 100.0};  // classes of 100 users from 0, the same for every file
  Rfn_Grid grid;                             // the cell centres; the default grid until read
  Rfn_MatrixT<unsigned short, double>* counts;  // owned; element (i, j) = users in cell (i, j)
  bool valid = false;                        // the whole file was read

  // Reads a grid distribution file from the current position of `in`; `valid` tells whether
  // the file was read. Reports nothing.
  explicit Rfn_RxGridDistribution(std::istream& in);
  ~Rfn_RxGridDistribution() override;

  void display(kit::window* w, bool full, int x0, int y0, int x1, int y1) override;
  // The distribution window's show operation: world coordinates are pixels; the counts are
  // stretched over the window (row 0 at the bottom), each cell in its legend colour.
  void show(kit::window* w, bool full, std::uint32_t px0, std::uint32_t py0, std::uint32_t px1,
            std::uint32_t py1);
  // The rectangle of the cells' outer edges in colour c; nothing without a window.
  void draw(kit::window* w, const kit::color& c) override;
  // The outer corners of the first and the last cell.
  kit::point lower_left() const override;
  kit::point upper_right() const override;

 protected:
  std::unique_ptr<Rfn_GenerationUnits> generation_units() const override;
  kit::random_source& chance_source() const override;
};

// Reads one count: a decimal integer 0..65535, or -1..-32768 taken modulo 65536. Fails the
// stream for anything else.
bool read_user_count(std::istream& in, unsigned short& count);
