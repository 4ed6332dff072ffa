/*
 * Tests the height-file header parser on header texts that are built by the terrain writer or by
 * hand, each padded to one page. Each case checks the parser's verdict and then the fields it
 * fills: the line-end style, the header length, the tile grid, the computed file size, and a
 * cell's byte offset. The offsets show the layout. A 4096-byte header page comes first. Tiles of
 * 64 columns by 32 rows of two-byte heights follow, 4096 bytes each, stored row of tiles after row
 * of tiles.
 */
#include "maps/heightfile.h"

#include <gtest/gtest.h>

#include <string>

#include "maps/terrain_writer.h"

namespace {

// Appends an information text after the header, then pads with zero bytes to exactly one page,
// which is the length the parser is given.
std::string page_with(const std::string& header) {
  std::string page = header + "xlc 0 ylc 0 gridsize 1 minimum 0 maximum 0";
  page.resize(height_file_page_size, '\0');
  return page;
}

std::string lines(const std::string& magic, const std::string& nl, const std::string& body) {
  return magic + nl + body;
}

}  // namespace

// Key words are not matched by name. The numbers are taken by position, so any word of up to ten
// characters passes.
TEST(HeightFileHeader, AcceptsAndRefusesHeaders) {
  const std::string m = height_file_magic;
  struct Case {
    const char* what;
    std::string header;
    height_header_result want;
  } cases[] = {
      {"lf, size not given", height_file_header_text(0, 100, 130, false), height_header_result::ok},
      {"crlf, size given", height_file_header_text(53248, 100, 130, true), height_header_result::ok},
      {"size off by one", height_file_header_text(53249, 100, 130, false), height_header_result::size_mismatch},
      {"other key words", lines(m, "\n", "a 0 b 4096 c 2 d 100 abcdefghij 130\n"), height_header_result::ok},
      {"entry size 4", lines(m, "\n", "filesize 0 pagesize 4096 entrysize 4 rows 1 columns 1"),
       height_header_result::bad_numbers},
      {"page size 8192", lines(m, "\n", "filesize 0 pagesize 8192 entrysize 2 rows 1 columns 1"),
       height_header_result::bad_numbers},
      {"no rows", lines(m, "\n", "filesize 0 pagesize 4096 entrysize 2 rows 0 columns 5"),
       height_header_result::bad_numbers},
      {"four numbers", lines(m, "\n", "filesize 0 pagesize 4096 entrysize 2 rows 5"),
       height_header_result::bad_numbers},
      {"negative rows", lines(m, "\n", "filesize 0 pagesize 4096 entrysize 2 rows -5 columns 5"),
       height_header_result::bad_numbers},
      {"columns beyond 32 bits", lines(m, "\n", "filesize 0 pagesize 4096 entrysize 2 rows 5 columns 4294967297"),
       height_header_result::bad_numbers},
      {"key word longer than 10", lines(m, "\n", "filesizeXXXX 0 pagesize 4096 entrysize 2 rows 5 columns 5"),
       height_header_result::bad_numbers},
      {"rows above the limit", height_file_header_text(0, 32768, 10, false), height_header_result::too_large},
      {"largest accepted", height_file_header_text(0, 32767, 32767, false), height_header_result::ok},
      {"other magic", "# memory mapped matrix, Teluvia terrain height map v2\n" +
                          height_file_header_text(0, 1, 1, false).substr(54),
       height_header_result::bad_magic},
  };
  for (const Case& c : cases) {
    const std::string page = page_with(c.header);
    height_file_header h;
    EXPECT_EQ(parse_height_file_header(page.data(), page.size(), h), c.want) << c.what;
  }
}

TEST(HeightFileHeader, LineEndsSetHeaderLengthAndComputedSize) {
  for (bool crlf : {false, true}) {
    const std::string page = page_with(height_file_header_text(0, 100, 130, crlf));
    height_file_header h;
    ASSERT_EQ(parse_height_file_header(page.data(), page.size(), h), height_header_result::ok);
    EXPECT_EQ(h.crlf, crlf);
    // The CRLF header is six bytes longer than the LF one, and the information text starts exactly
    // at header_length.
    EXPECT_EQ(h.header_length, crlf ? 165 : 159);
    EXPECT_EQ(page.compare(h.header_length, 3, "xlc"), 0);
    // 130 columns need 3 tiles of 64 and 100 rows need 4 tiles of 32, so the file holds 4096 + 12
    // * 4096 = 53248 bytes.
    EXPECT_EQ(h.tiles_across, 3u);
    EXPECT_EQ(h.tiles_down, 4u);
    EXPECT_EQ(h.file_size, 53248u);
  }
  // The largest raster's size needs more than 31 bits.
  const std::string big = page_with(height_file_header_text(0, 32767, 32767, false));
  height_file_header h;
  ASSERT_EQ(parse_height_file_header(big.data(), big.size(), h), height_header_result::ok);
  // 32767 columns and rows fill 512 by 1024 tiles, giving 4096 + 2^31 bytes.
  EXPECT_EQ(h.file_size, 4096ull + 1024ull * 512ull * 4096ull);
}

TEST(HeightFileHeader, NumbersNeverRunPastThePage) {
  // The columns number starts two bytes before the page's end and its digits go on beyond it.
  std::string buffer = height_file_header_text(0, 100, 130, false);
  buffer.resize(buffer.size() - 11);  // drop the columns value and its line end
  // Pads so the columns value begins two bytes before the end of a page; the appended digits then
  // carry the buffer three bytes past it.
  buffer += std::string(height_file_page_size - 2 - buffer.size(), ' ');
  buffer += "12345";
  height_file_header h;
  // The buffer passed is longer than a page, but the parser reads only the page, so cols gets just
  // the digits 1 and 2.
  ASSERT_EQ(parse_height_file_header(buffer.data(), buffer.size(), h), height_header_result::ok);
  EXPECT_EQ(h.cols, 12u);
}

TEST(HeightFileHeader, TileOffsets) {
  // Column 129, row 99 lies in tile column 2 and tile row 3, so it is tile 3 * 3 + 2 = 11. Inside
  // that tile it is row 3, column 1, so the offset is 4096 + 11 * 4096 + (3 * 64 + 1) * 2 = 49538.
  EXPECT_EQ(height_file_offset(129, 99, 3), 49538u);
  EXPECT_EQ(height_file_offset(0, 0, 3), 4096u);
  EXPECT_EQ(height_file_offset(64, 0, 3), 4096u + 4096u);
  EXPECT_EQ(height_file_offset(0, 32, 3), 4096u + 3u * 4096u);
}
