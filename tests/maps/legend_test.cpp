/*
 * Checks the legend that sorts values into coloured classes, and the text pixmap buffer. A legend
 * of n classes uses items 0 to n + 1: an underflow item, one item per class, and an overflow item
 * at DBL_MAX whose index is last. It classifies values either by uniform steps up to max or by
 * searching the item values. The pixmap tests trace the buffer's layout: a size line, one line per
 * colour, then one line per pixel row, with each colour named by a symbol of one or two
 * characters.
 */
#include "maps/legend.h"
#include "maps/pixmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(LegendTest, ItemsOfAFourteenClassLegend) {
  // 14 classes from 10 in steps of 20 give max = 10 + 13 * 20 = 270, scale = 13 / (270 - 10) and
  // last = 14 + 1.
  const Rfn_Legend l(false, 14, 10.0, 20.0);
  EXPECT_EQ(l.min, 10.0);
  EXPECT_EQ(l.max, 270.0);
  EXPECT_EQ(l.scale, 13.0 / 260.0);
  EXPECT_EQ(l.last, 15);
  EXPECT_EQ(l.items[0].value, 10.0);
  EXPECT_EQ(l.items[0].colour, 1);
  // grey3, grey2, grey1, ivory, violet, pink, cyan, green2, blue2, blue, brown, orange, yellow, green
  const int32_t class_colours[14] = {15, 14, 13, 16, 6, 10, 8, 11, 12, 4, 9, 7, 5, 3};
  for (int i = 1; i <= 14; ++i) {
    // Class i ends at 10 + i * 20, so the value of the 14th class, 290, lies above max.
    EXPECT_EQ(l.items[i].value, 10.0 + i * 20.0);
    EXPECT_EQ(l.items[i].colour, class_colours[i - 1]);
  }
  EXPECT_EQ(l.items[15].value, DBL_MAX);
  EXPECT_EQ(l.items[15].colour, 2);
  EXPECT_EQ(l.items[29].value, DBL_MAX);  // unused entries stay fresh
  EXPECT_EQ(l.items[29].colour, 2);
  // The class colours repeat after the 14th.
  const Rfn_Legend wide(false, 28, 0.0, 1.0);
  EXPECT_EQ(wide.items[15].colour, 15);
  EXPECT_EQ(wide.items[28].colour, 3);
  EXPECT_EQ(wide.last, 29);
}

TEST(LegendTest, ClassifiesByTheUniformOrTheExplicitRule) {
  const Rfn_Legend uniform(false, 14, 10.0, 20.0);
  const Rfn_Legend by_items(true, 14, 10.0, 20.0);
  const Rfn_Legend two(false, 2, 0.0, 1.0);
  // A zero step makes max equal to min, so any value at or above 5 overflows.
  const Rfn_Legend flat(false, 14, 5.0, 0.0);
  const struct {
    const Rfn_Legend* legend;
    double v;
    int32_t item;
    int32_t colour;
  } cases[] = {
      {&uniform, 9.0, 0, 1},       {&uniform, 10.0, 1, 15},     {&uniform, 29.9, 1, 15},
      {&uniform, 30.0, 2, 14},     {&uniform, 269.9, 13, 5},    {&uniform, 270.0, 15, 2},
      {&uniform, 290.0, 15, 2},    {&uniform, -inf, 0, 1},      {&uniform, inf, 15, 2},
      {&uniform, nan_value, 15, 2},
      {&by_items, 9.0, 0, 1},      {&by_items, 10.0, 1, 15},    {&by_items, 269.9, 13, 5},
      {&by_items, 270.0, 14, 3},   {&by_items, 290.0, 15, 2},   {&by_items, inf, 15, 2},
      {&by_items, nan_value, 15, 2},
      {&two, -0.1, 0, 1},          {&two, 0.0, 1, 15},          {&two, 0.99, 1, 15},
      {&two, 1.0, 3, 2},           {&two, nan_value, 3, 2},
      {&flat, 4.9, 0, 1},          {&flat, 5.0, 15, 2},
  };
  for (const auto& c : cases) {
    // The uniform rule gives 0 below min and last at or above max or for NaN. Otherwise it gives
    // floor((v - min) * scale) + 1, so 269.9 gives floor(259.9 * 0.05) + 1 = 13. The item rule
    // searches the item values, so 270 lands in item 14, below its value of 290.
    EXPECT_EQ(c.legend->index_of(c.v), c.item) << c.v;
    EXPECT_EQ(c.legend->color_of(c.v), c.colour) << c.v;
  }
}

TEST(LegendDeathTest, FewerThanTwoOrMoreThanTwentyEightClassesAreRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Counts of 1 and 29, just outside 2 to 28, end the process.
  EXPECT_DEATH(Rfn_Legend(false, 1, 0.0, 1.0), "check failed");
  EXPECT_DEATH(Rfn_Legend(false, 29, 0.0, 1.0), "check failed");
}

TEST(PixmapTest, LayoutOfAOneCharacterPixmap) {
  // 300 by 300 pixels with 16 colours take one symbol character per pixel.
  Rfn_Pixmap p(300, 300, 16);
  EXPECT_EQ(p.chars_per_pixel, 1u);
  // A colour line is the symbol, " c ", a '#' with six hex digits, and a terminating zero.
  EXPECT_EQ(p.colour_line_length, 12u);
  EXPECT_EQ(p.size, 90526u);
  EXPECT_STREQ(p.lines[0], "     300     300      16       1");
  EXPECT_EQ(p.lines[0], p.buffer);
  EXPECT_EQ(p.lines[1], p.colour_lines);
  EXPECT_EQ(p.colour_lines, p.buffer + 33);
  EXPECT_EQ(p.lines[17], p.pixel_lines);
  EXPECT_EQ(p.pixel_lines, p.buffer + 33 + 16 * 12);
  EXPECT_EQ(p.lines[17 + 299], p.pixel_lines + 299 * 301);
  EXPECT_EQ(p.lines[17 + 299] + 301, p.buffer + p.size - 1);
  const std::string symbols = ".#abcdefghijklmn";
  for (uint32_t k = 0; k < 16; ++k)
    EXPECT_EQ(std::string(p.lines[1 + k]), std::string(1, symbols[k]) + " c #000000");
  p.set_color(15, 128, 128, 128);
  p.set_color(2, 255, 0, 160);
  EXPECT_STREQ(p.lines[16], "n c #808080");
  EXPECT_STREQ(p.lines[3], "a c #ff00a0");
  // Pixel rows start as all zero bytes.
  for (uint32_t i = 0; i < 300 * 301; ++i) ASSERT_EQ(p.pixel_lines[i], '\0');
}

TEST(PixmapTest, SymbolsCarryIntoASecondCharacter) {
  const Rfn_Pixmap one(1, 1, 64);
  EXPECT_EQ(one.chars_per_pixel, 1u);
  // The 64 one-character symbols run '.', '#', a to z, A to Z and 0 to 9, so the last one is '9'.
  EXPECT_STREQ(one.lines[64], "9 c #000000");
  std::set<char> seen;
  for (uint32_t k = 0; k < 64; ++k) seen.insert(one.lines[1 + k][0]);
  EXPECT_EQ(seen.size(), 64u);

  const Rfn_Pixmap two(4, 2, 65);
  // 65 colours need a second character. The last character steps fastest, so colour 64 gets "#.".
  EXPECT_EQ(two.chars_per_pixel, 2u);
  EXPECT_EQ(two.colour_line_length, 13u);
  // Each pixel row holds 4 * 2 symbol characters and a terminator, 9 bytes in all.
  EXPECT_EQ(two.size, 33u + 65 * 13 + 2 * 9 + 1);
  EXPECT_STREQ(two.lines[0], "       4       2      65       2");
  const struct {
    uint32_t k;
    const char* line;
  } cases[] = {{0, ".. c #000000"}, {1, ".# c #000000"}, {2, ".a c #000000"}, {28, ".A c #000000"},
               {54, ".0 c #000000"}, {63, ".9 c #000000"}, {64, "#. c #000000"}};
  for (const auto& c : cases) EXPECT_STREQ(two.lines[1 + c.k], c.line) << c.k;

  char s[3];
  two.first_symbol(s);
  std::set<std::string> distinct;
  // Walks every one of the 64 * 64 two-character symbols from the first, and each is distinct.
  for (int k = 0; k < 4096; ++k) {
    distinct.insert(s);
    two.next_symbol(s);
  }
  EXPECT_EQ(distinct.size(), 4096u);
  EXPECT_STREQ(s, "..");  // the sequence wraps after 64 * 64 symbols
}

}  // namespace
