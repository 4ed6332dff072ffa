/*
 * Builds height-file and clutter-file contents in memory and passes each whole text to
 * kit::write_file. A height file is a header page of text padded with NUL bytes, followed by tiled
 * little-endian 16-bit heights placed by height_file_offset. The header's minimum and maximum come
 * from the heights, so the entries are laid out before the page is written over the file's start.
 * A clutter file is text with one run-length line per row.
 */
#include "maps/terrain_writer.h"

#include <algorithm>

#include "kit/file_writer.h"
#include "kit/format.h"
#include "maps/clutter.h"
#include "maps/heightfile.h"

std::string height_file_header_text(std::uint32_t file_size, std::uint32_t rows, std::uint32_t cols, bool crlf) {
  const char* nl = crlf ? "\r\n" : "\n";
  return kit::format("%s%sfilesize  %10u%spagesize  %10u%sentrysize %10u%srows      %10u%scolumns   %10u%s",
                     height_file_magic, nl, file_size, nl, height_file_page_size, nl, height_file_entry_size, nl,
                     rows, nl, cols, nl);
}

std::string height_file_info_text(double xlc, double ylc, double gridsize, double minimum, double maximum) {
  return kit::format("xlc %.17g\nylc %.17g\ngridsize %.17g\nminimum %.17g\nmaximum %.17g\n", xlc, ylc, gridsize,
                     minimum, maximum);
}

bool write_height_file(const std::string& path, const height_file_layout& layout, const height_function& height) {
  if (layout.rows == 0 || layout.cols == 0) return false;
  // Rounding up gives a partial edge tile a whole tile's space; for example, 5 columns over
  // 4-column tiles take 2 tiles. Cells of partial tiles that are never written stay zero.
  const std::uint32_t tiles_across = (layout.cols + height_tile_cols - 1) / height_tile_cols;
  const std::uint32_t tiles_down = (layout.rows + height_tile_rows - 1) / height_tile_rows;
  const std::uint64_t file_size =
      height_file_page_size + std::uint64_t{tiles_across} * tiles_down * height_tile_size * height_file_entry_size;

  // The page, then the height entries, in one text: the file is replaced whole.
  std::string text(file_size, '\0');
  // The limits start at the far ends of the 16-bit range, so the first height replaces both.
  int lo = 32767, hi = -32768;
  for (std::uint32_t y = 0; y < layout.rows; ++y)
    for (std::uint32_t x = 0; x < layout.cols; ++x) {
      const std::int16_t h = height(x, y);
      lo = std::min<int>(lo, h);
      hi = std::max<int>(hi, h);
      const std::uint64_t at = height_file_offset(x, y, tiles_across);
      const auto u = static_cast<std::uint16_t>(h);
      text[at] = static_cast<char>(u & 0xff);  // little-endian
      text[at + 1] = static_cast<char>(u >> 8);
    }
  // Negative heights are not reported: if every height is -5, both minimum and maximum become 0.
  lo = std::max(lo, 0);
  hi = std::max(hi, lo);

  std::string page = height_file_header_text(layout.give_file_size ? static_cast<std::uint32_t>(file_size) : 0,
                                             layout.rows, layout.cols, layout.crlf);
  page += height_file_info_text(layout.xlc, layout.ylc, layout.gridsize, lo, hi);
  // The text must leave room inside the page; a page that would reach the heights is refused.
  if (page.size() >= height_file_page_size) return false;
  // replace() with the page's own length keeps the file size and overwrites only the leading NUL
  // bytes.
  text.replace(0, page.size(), page);
  return kit::write_file(path, text);
}

bool write_raw_height_file(const std::string& path, const std::string& page_text, std::uint64_t height_bytes) {
  std::string text = page_text;
  // Page text longer than a page is kept whole, and the zero height bytes follow it.
  if (text.size() < height_file_page_size) text.resize(height_file_page_size, '\0');
  text.resize(text.size() + height_bytes, '\0');
  return kit::write_file(path, text);
}

std::string clutter_file_text(const clutter_file_layout& layout, const building_mask& building) {
  std::string text = clutter_file_magic;
  text += '\n';
  text += kit::format("%.17g %.17g %.17g\n%u %u\n", layout.x0, layout.y0, layout.cellsize, layout.rows, layout.cols);
  std::string previous;
  for (std::uint32_t y = 0; y < layout.rows; ++y) {
    // First bit, then the lengths of the runs of equal bits.
    bool bit = layout.cols > 0 && building(0, y);
    std::string row = bit ? "1" : "0";
    std::uint32_t run = 0;
    for (std::uint32_t x = 0; x < layout.cols; ++x) {
      const bool b = building(x, y);
      if (b != bit) {
        // A row whose bits are 0 0 1 1 1 becomes "0 2 3".
        row += kit::format(" %u", run);
        bit = b;
        run = 0;
      }
      ++run;
    }
    row += kit::format(" %u", run);
    // The comparison uses the previous row's full run text, so a repeated row after a "2" row is
    // still written as "2".
    text += (y > 0 && row == previous) ? std::string("2") : row;
    text += '\n';
    previous = row;
  }
  return text;
}

bool write_clutter_file(const std::string& path, const clutter_file_layout& layout, const building_mask& building) {
  return kit::write_file(path, clutter_file_text(layout, building));
}
