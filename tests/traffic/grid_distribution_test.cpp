// Grid distribution files: header keys and checks, the count rule, corners, generation per cell.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "network/random_points.h"
#include "network/station.h"
#include "traffic/grid_distribution.h"

namespace {

const char* header_3x2 = "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 50\nNODATA_value -9999\n";

struct ReadCase {
  const char* what;
  std::string text;
  bool valid;
};

// Each case maps to one header rule. The six keys must come in this order and in lower case.
// Blanks, tabs and CR LF all separate tokens, and tokens after the ncols*nrows counts are ignored.
// A grid needs at least 2 columns and 2 rows and a positive cellsize. The far edge must stay
// finite: 1e308 times 2 cells overflows. The no-data value must fit 32 bits and each count must
// lie in -32768..65535. A 5000 x 5000 header (25,000,000 cells) is refused before its short body
// is read.
TEST(GridDistributionFile, AcceptsOnlyTheExactGrammar) {
  const std::string h = header_3x2;
  const ReadCase cases[] = {
      {"complete", h + "1 2 3\n4 5 6\n", true},
      {"tabs, CR LF and tokens after the last count", "ncols\t3 nrows 2\r\nxllcorner 100 yllcorner 200\r\n"
                                                      "cellsize 50 NODATA_value 0 1 2 3 4 5 6 trailing words",
       true},
      {"keys out of order", "nrows 2 ncols 3 xllcorner 100 yllcorner 200 cellsize 50 NODATA_value 0 1 2 3 4 5 6",
       false},
      {"key in capitals", "NCOLS 3 nrows 2 xllcorner 100 yllcorner 200 cellsize 50 NODATA_value 0 1 2 3 4 5 6",
       false},
      {"ncols 1", "ncols 1 nrows 2 xllcorner 0 yllcorner 0 cellsize 50 NODATA_value 0 1 2", false},
      {"nrows 1", "ncols 2 nrows 1 xllcorner 0 yllcorner 0 cellsize 50 NODATA_value 0 1 2", false},
      {"cellsize 0", "ncols 2 nrows 2 xllcorner 0 yllcorner 0 cellsize 0 NODATA_value 0 1 2 3 4", false},
      {"negative cellsize", "ncols 2 nrows 2 xllcorner 0 yllcorner 0 cellsize -5 NODATA_value 0 1 2 3 4", false},
      {"outer edge beyond the range of doubles",
       "ncols 3 nrows 2 xllcorner 0 yllcorner 0 cellsize 1e308 NODATA_value 0 1 2 3 4 5 6", false},
      {"negative ncols", "ncols -3 nrows 2 xllcorner 0 yllcorner 0 cellsize 5 NODATA_value 0 1 2 3 4 5 6", false},
      {"no-data value beyond 32 bits",
       "ncols 2 nrows 2 xllcorner 0 yllcorner 0 cellsize 5 NODATA_value 4294967296 0 1 2 3", false},
      {"unreadable corner", "ncols 2 nrows 2 xllcorner east yllcorner 0 cellsize 5 NODATA_value 0 1 2 3 4",
       false},
      {"one count short", h + "1 2 3\n4 5\n", false},
      {"count 65536", h + "1 2 3\n4 5 65536\n", false},
      {"count -32769", h + "1 2 3\n4 5 -32769\n", false},
      {"letter in a count", h + "1 2 3\n4 x 6\n", false},
      {"a huge header with a tiny body", "ncols 4294967295 nrows 4294967295 xllcorner 0 yllcorner 0 cellsize 1 "
                                         "NODATA_value 0 1 2 3",
       false},
      {"cells above the limit", "ncols 5000 nrows 5000 xllcorner 0 yllcorner 0 cellsize 1 NODATA_value 0 1 2 3",
       false},
      {"empty file", "", false},
  };
  // Each case parses a fresh stream. The reference count is 1 after construction whether or not
  // the file was valid.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.text);
    Rfn_RxGridDistribution d(in);
    EXPECT_EQ(d.valid, c.valid);
    EXPECT_EQ(d.refCount, 1);
  }
}

TEST(GridDistributionDeathTest, LettingGoOfADistributionNobodyHoldsIsFatal) {
  std::istringstream in(std::string(header_3x2) + "0 1 2\n3 4 5\n");
  auto* d = new Rfn_RxGridDistribution(in);
  ASSERT_TRUE(d->valid);
  // Forcing the count to zero makes the next unref meet a distribution that nobody holds, which
  // must abort with the quoted check text.
  d->refCount = 0;
  EXPECT_DEATH(d->unref(), "in file Rfn_RxDistribution at line 44: refCount!=0");
  // Restoring the count lets the final unref take its ordinary path instead of the fatal one.
  d->refCount = 1;
  d->unref();
}

// Counts are stored as unsigned 16-bit values, and negative inputs and the no-data value are not
// treated specially. They keep only their 16-bit pattern: -1 becomes 65535, -9999 becomes 65536 -
// 9999 = 55537, and -32768 becomes 32768.
TEST(GridDistributionFile, CountsFollowTheCellIndexSouthRowFirst) {
  std::istringstream in(std::string(header_3x2) + "0 1 65535\n-1 -9999 -32768\n");
  Rfn_RxGridDistribution d(in);
  ASSERT_TRUE(d.valid);
  ASSERT_EQ(d.counts->rows, 2u);
  ASSERT_EQ(d.counts->cols, 3u);
  // Cell k is row k / 3, column k % 3, and the first text row of the body is row 0.
  const unsigned short expected[] = {0, 1, 65535, 65535, 55537, 32768};
  for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(d.counts->get(k), expected[k]) << k;
  // Row 0 is the southern row: its cells have the smallest y.
  EXPECT_EQ(d.grid.ymin, 200.0);
  // The grid spans cell centres, not corners. ymax = 200 + (2 - 1) * 50 = 250, and xmax = 100 + (3
  // - 1) * 50 = 200.
  EXPECT_EQ(d.grid.ymax, 250.0);
  EXPECT_EQ(d.grid.xmax, 200.0);
  EXPECT_EQ(d.grid.dx, 50.0);
}

// With 10 cells of 100, the centres run from 0 to 900. Each corner lies half a cell beyond them,
// at -50 and 950.
TEST(GridDistributionFile, CornersAreHalfACellOutsideTheCellCentres) {
  std::ostringstream text;
  text << "ncols 10 nrows 10 xllcorner 0 yllcorner 0 cellsize 100 NODATA_value -9999\n";
  // One hundred zeros fill every cell of the 10 x 10 grid.
  for (int k = 0; k < 100; ++k) text << "0 ";
  std::istringstream in(text.str());
  Rfn_RxGridDistribution d(in);
  ASSERT_TRUE(d.valid);
  EXPECT_EQ(d.lower_left(), kit::point(-50.0, -50.0));
  EXPECT_EQ(d.upper_right(), kit::point(950.0, 950.0));
  // The legend does not depend on the data: classes of 100 users from 0.
  EXPECT_EQ(d.legend.min, 0.0);
  // The second legend class starts at 100 even though every count here is zero.
  EXPECT_EQ(d.legend.items[1].value, 100.0);
}

TEST(GridDistributionGeneration, UsersLieInsideTheirCellAndEmptyCellsWriteNothing) {
  // Only cell 1 (40 users) and cell 5 (20 users) are non-empty.
  std::istringstream in(std::string(header_3x2) + "0 40 0\n0 0 20\n");
  Rfn_RxGridDistribution d(in);
  ASSERT_TRUE(d.valid);
  const Rfn_UserParameters params{10.0, 3.5, 7.9, 0.125, 1e-8, 0.5, 0.66, 12.2, 12.2};
  Rfn_RandomPoints sampler;
  std::list<Rfn_Rx> out;
  // The generator prints one "d_samples N" line per non-empty cell, in cell-index order, and
  // nothing for empty cells.
  testing::internal::CaptureStdout();
  // The random source always returns 0.5, and the supplied sampler does the placement.
  d.generate_with(out, nullptr, 1.0, false, 1.5, params, [] { return 0.5; }, sampler);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(console, "d_samples 40\nd_samples 20\n");
  ASSERT_EQ(out.size(), 60u);
  int in_cell1 = 0, in_cell5 = 0;
  for (const Rfn_Rx& rx : out) {
    const kit::point p = rx.planar_position();
    // Cell 1 is column 1 of row 0: centre (150, 200); cell 5 column 2 of row 1: centre (200, 250).
    if (p.x >= 125 && p.x <= 175 && p.y >= 175 && p.y <= 225) ++in_cell1;
    if (p.x >= 175 && p.x <= 225 && p.y >= 225 && p.y <= 275) ++in_cell5;
  }
  EXPECT_EQ(in_cell1, 40);
  EXPECT_EQ(in_cell5, 20);
}

// Opens the distribution's generation units to the test.
struct OpenGrid : Rfn_RxGridDistribution {
  using Rfn_RxGridDistribution::Rfn_RxGridDistribution;
  using Rfn_RxGridDistribution::generation_units;
};

TEST(GridDistributionGeneration, EachCellIsSampledFromEdgeToEdge) {
  // 3 x 2 cells of 50 m centred from (100, 200): cell k is column k % 3 of row k / 3. A draw of
  // 0 lands on the cell's west (south) edge, a draw near 1 near its east (north) edge.
  std::istringstream in(std::string(header_3x2) + "1 2 3\n4 5 6\n");
  OpenGrid d(in);
  ASSERT_TRUE(d.valid);
  // The generation units give access to one cell's sampling region through set_region.
  const auto units = d.generation_units();
  struct Cell {
    std::size_t k;
    double west, east, south, north;
  };
  // Cell 0 is centred at (100, 200), cell 1 at (150, 200) and cell 5 (column 2 of row 1) at (200,
  // 250). Each is spread 25 m to every side.
  const Cell cells[] = {{0, 75, 125, 175, 225}, {1, 125, 175, 175, 225}, {5, 175, 225, 225, 275}};
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.k);
    Rfn_RandomPoints sampler;
    // set_region copies the cell's rectangle and the requested count (7) into the sampler and sets
    // no polygon.
    units->set_region(c.k, 7, sampler);
    EXPECT_EQ(sampler.xmin, c.west);
    EXPECT_EQ(sampler.xmax, c.east);
    EXPECT_EQ(sampler.ymin, c.south);
    EXPECT_EQ(sampler.ymax, c.north);
    EXPECT_EQ(sampler.count, 7);
    EXPECT_FALSE(sampler.has_polygon);
  }
}

TEST(GridDistributionGeneration, AllZeroGridGeneratesNobodyAndIsSilent) {
  std::istringstream in(std::string(header_3x2) + "0 0 0 0 0 0");
  Rfn_RxGridDistribution d(in);
  ASSERT_TRUE(d.valid);
  // The output list starts with 3 entries, so an empty list afterwards shows that generate clears
  // it before adding users.
  std::list<Rfn_Rx> out(3);
  testing::internal::CaptureStdout();
  // This overload takes nine scalar values in place of a parameter struct.
  d.generate(out, nullptr, 1.0, false, 1.5, 1, 1, 1, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(out.empty());
}

}  // namespace
