#include "maps/runbits.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "maps/terrain_writer.h"

namespace {

// The bits of a row as a string of '0' and '1', read through get.
std::string bits_of(const Rfn_Runbitrow& row, std::uint32_t ncols) {
  std::string s;
  for (std::uint32_t c = 0; c < ncols; ++c) s += row.get(c) ? '1' : '0';
  return s;
}

}  // namespace

TEST(Runbitrow, ReadsRowsOfRuns) {
  struct Case {
    const char* text;
    std::uint16_t ncols;
    const char* bits;
  } cases[] = {
      {"1 3 2 5", 10, "1110011111"},
      {"0 4 8", 10, "0000111111"},          // the last run overshoots
      {"7 10", 10, "1111111111"},           // any code but 0 and 2 starts with a building
      {"0 0 2 3", 5, "11000"},              // zero-length runs keep the alternation
      {"1 65535", 10, "1111111111"},        // a long run is clamped to the row
      {"0\n1\n1 1\n1 1 1 1 1 1 1 1", 10, "0101010101"},  // line breaks carry no meaning
      {"+1 +3 +2 +5", 10, "1110011111"},  // a plus sign, as formatted input takes it
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    Rfn_Runbitrow row;
    ASSERT_EQ(row.read(in, c.ncols), Rfn_Runbitrow::read_result::ok) << c.text;
    EXPECT_EQ(bits_of(row, c.ncols), c.bits) << c.text;
    EXPECT_FALSE(row.get(c.ncols)) << "past the row's end";
  }
  // A row of no columns has no last run: it cannot be read.
  std::istringstream in("1 5");
  Rfn_Runbitrow row;
  EXPECT_EQ(row.read(in, 0), Rfn_Runbitrow::read_result::failed);
  EXPECT_FALSE(row.get(0));
}

TEST(Runbitrow, LongAlternatingRowMatchesAPlainScan) {
  std::string text = "0";
  for (int k = 0; k < 1000; ++k) text += " 1";
  std::istringstream in(text);
  Rfn_Runbitrow row;
  ASSERT_EQ(row.read(in, 1000), Rfn_Runbitrow::read_result::ok);
  EXPECT_EQ(row.last, 999u);
  for (std::uint32_t c = 0; c < 1000; ++c) ASSERT_EQ(row.get(c), c % 2 == 1) << c;
}

TEST(Runbitmatrix, RepeatedAndIdenticalRowsShareTheRowAbove) {
  std::istringstream in("4 6  1 3 3  2  1 3 3  0 6");
  Rfn_Runbitmatrix m;
  ASSERT_TRUE(m.read(in));
  EXPECT_EQ(m.row(1).ends, m.row(0).ends);
  EXPECT_EQ(m.row(2).ends, m.row(0).ends);
  EXPECT_FALSE(m.row(2).owns);
  EXPECT_NE(m.row(3).ends, m.row(0).ends);
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(m.get(2, r) && !m.get(3, r));
  EXPECT_FALSE(m.get(0, 3));
}

TEST(Runbitmatrix, FirstRowCodedRepeatIsOpenGround) {
  std::istringstream in("3 4 2 2 1 4");
  Rfn_Runbitmatrix m;
  ASSERT_TRUE(m.read(in));
  for (int c = 0; c < 4; ++c) EXPECT_FALSE(m.get(c, 0) || m.get(c, 1));
  EXPECT_TRUE(m.get(3, 2));
}

TEST(Runbitmatrix, OutsideCellsReadOpen) {
  std::istringstream in("1 3 1 3");
  Rfn_Runbitmatrix m;
  ASSERT_TRUE(m.read(in));
  EXPECT_TRUE(m.get(0, 0));
  for (auto [c, r] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 1}, {70000, 0}}) EXPECT_FALSE(m.get(c, r));
}

TEST(Runbitmatrix, MalformedInputIsRefused) {
  const char* cases[] = {
      "",                      // nothing
      "0 5",                   // no rows
      "2 0",                   // no columns
      "2 65536 0 65536",       // too many columns
      "65536 1",               // too many rows
      "2 10 1 3 2",            // the stream ends inside a row
      "2 10 1 3 x 5",          // a non-number inside a row
      "2 10 1 10",             // the stream ends before the second row
      "1 10 1 3 70000",        // a run length above 16 bits
      "1 10 1 -3 7",           // a negative run length
      "1 10 1 +-3 7",          // a sign on a sign
      "+-1 10 0 10",           // the same on the row count
  };
  for (const char* text : cases) {
    std::istringstream in(text);
    Rfn_Runbitmatrix m;
    EXPECT_FALSE(m.read(in)) << '"' << text << '"';
    EXPECT_EQ(m.nrows, 0u);
  }
  // Endless zero-length runs stop at the run limit instead of growing without bound.
  std::string zeros = "1 10 0";
  for (std::uint32_t k = 0; k <= runbit_max_runs; ++k) zeros += " 0";
  std::istringstream in(zeros);
  Rfn_Runbitmatrix m;
  EXPECT_FALSE(m.read(in));
}

TEST(Runbitmatrix, LookupsMatchABruteForceScanOfTheMask) {
  std::mt19937_64 rng(12345);
  const std::uint32_t rows = 40, cols = 300;
  std::vector<std::vector<bool>> mask(rows, std::vector<bool>(cols));
  for (std::uint32_t r = 0; r < rows; ++r) {
    if (r % 7 == 3) {
      mask[r] = mask[r - 1];  // repeated rows
      continue;
    }
    const int density = static_cast<int>(rng() % 10);  // from all open to mostly buildings
    bool bit = rng() % 2;
    for (std::uint32_t c = 0; c < cols; ++c) {
      if (static_cast<int>(rng() % 10) < density) bit = !bit;
      mask[r][c] = bit;
    }
  }
  clutter_file_layout layout;
  layout.rows = rows;
  layout.cols = cols;
  std::string text = clutter_file_text(layout, [&](std::uint32_t c, std::uint32_t r) { return mask[r][c]; });
  std::istringstream in(text);
  std::string magic;
  std::getline(in, magic);
  double x0, y0, size;
  in >> x0 >> y0 >> size;
  Rfn_Runbitmatrix m;
  ASSERT_TRUE(m.read(in));
  for (std::uint32_t r = 0; r < rows; ++r)
    for (std::uint32_t c = 0; c < cols; ++c) ASSERT_EQ(m.get(c, r), mask[r][c]) << c << "," << r;
}
