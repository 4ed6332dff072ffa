/*
 * Tests that Rfn_Clutter reads a text raster from a stream and clears valid on malformed input.
 * The raster starts with the magic line, then origin and cell size, then rows and columns, then
 * row data. The tests also check that its view rectangle keeps its size inside the raster. Line
 * ends may be LF or CR LF, or the whole body may sit on one line, but the magic must end its line
 * exactly.
 */
#include "maps/clutter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Taken from the header, so the cases build on the exact magic text.
const std::string magic = clutter_file_magic;

}  // namespace

TEST(Clutter, ReadsFilesAndRefusesMalformedOnes) {
  struct Case {
    const char* what;
    std::string text;
    bool valid;
  } cases[] = {
      {"lf", magic + "\n950 1950 25\n2 3\n1 1 2\n2\n", true},
      {"cr lf", magic + "\r\n950 1950 25\r\n2 3\r\n1 1 2\r\n2\r\n", true},
      {"one line", magic + "\n950 1950 25 2 3 1 1 2 2", true},
      {"blank after the magic", magic + " \n950 1950 25\n2 3\n1 1 2\n2\n", false},
      {"other magic", "# run length coded urban cluttering\n950 1950 25\n2 3\n1 1 2\n2\n", false},
      {"no origin", magic + "\n950 1950\n", false},
      {"ends inside a row", magic + "\n950 1950 25\n2 3\n1 1", false},
      {"ends before a row", magic + "\n950 1950 25\n2 3\n1 3\n", false},
      {"word inside a row", magic + "\n950 1950 25\n2 3\n1 1 end 2\n", false},
      {"no columns", magic + "\n950 1950 25\n2 0\n", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    Rfn_Clutter clutter(in);
    // Anything cut short, a word among numbers, zero columns or empty input must give valid false.
    EXPECT_EQ(clutter.valid, c.valid) << c.what;
    if (!c.valid) continue;
    EXPECT_EQ(clutter.rows, 2u) << c.what;
    EXPECT_EQ(clutter.cols, 3u) << c.what;
    EXPECT_EQ(clutter.grid().xmin, 950) << c.what;
    // ymax = 1950 + (2 - 1) * 25 = 1975; the two rows run along y.
    EXPECT_EQ(clutter.grid().ymax, 1975) << c.what;
    // The default view covers the whole 3 by 2 raster.
    EXPECT_EQ((std::array{clutter.x0, clutter.y0, clutter.x1, clutter.y1}), (std::array{0, 0, 2, 1})) << c.what;
    for (int r = 0; r < 2; ++r)
      EXPECT_TRUE(clutter.is_building(0, r) && !clutter.is_building(1, r) && !clutter.is_building(2, r)) << c.what;
  }
}

TEST(Clutter, ViewKeepsItsSizeInsideTheRaster) {
  std::string text = magic + "\n0 0 1\n400 400\n0 400\n";
  for (int r = 1; r < 400; ++r) text += "2\n";
  std::istringstream in(text);
  Rfn_Clutter clutter(in);
  ASSERT_TRUE(clutter.valid);
  // On a 400 by 400 raster the default view is 300 by 300 cells.
  EXPECT_EQ((std::array{clutter.x1, clutter.y1}), (std::array{299, 299}));
  clutter.set_view(350, 380, 649, 679);
  // A view past the far edge is shifted back and keeps its 300 cells: 350..649 becomes 100..399.
  EXPECT_EQ((std::array{clutter.x0, clutter.y0, clutter.x1, clutter.y1}), (std::array{100, 100, 399, 399}));
  clutter.set_view(-50, 10, 249, 309);
  // A negative start is moved to 0 with the far edge moved along; y, already inside, stays as
  // asked.
  EXPECT_EQ((std::array{clutter.x0, clutter.y0, clutter.x1, clutter.y1}), (std::array{0, 10, 299, 309}));
}
