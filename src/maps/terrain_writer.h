#pragma once
// Writers of terrain height files (".map") and clutter files (".urb"), for the sample data and test
// fixtures: heights come from a function of (column, row), buildings from a mask of (column, row).
// Row 0 is the south edge in both files.
//
// Every writer goes through the program's one file writer (kit/file_writer.h). An existing file
// with a single name that the new one can keep the owner, group and permissions of is replaced
// whole: a program that holds the old terrain mapped keeps reading the old heights to the last
// byte. A file with several names, one of another owner or group, or one in a folder where no new
// file can be made is emptied and written in place, as Store writes it: a program holding such a
// file mapped can then read a file cut short. Write a new terrain under another name and move it
// over the old one instead.
#include <cstdint>
#include <functional>
#include <string>

using height_function = std::function<std::int16_t(std::uint32_t col, std::uint32_t row)>;
using building_mask = std::function<bool(std::uint32_t col, std::uint32_t row)>;

struct height_file_layout {
  std::uint32_t rows = 0;
  std::uint32_t cols = 0;
  double xlc = 0.0;       // world x of the centre of cell (0, 0) [m]
  double ylc = 0.0;       // world y of the centre of cell (0, 0) [m]
  double gridsize = 1.0;  // cell spacing [m]
  bool crlf = false;      // CR LF line ends in the header text
  bool give_file_size = true;  // write the computed size as "filesize" (else 0)
};

struct clutter_file_layout {
  std::uint32_t rows = 0;
  std::uint32_t cols = 0;
  double x0 = 0.0;        // world x of the centre of cell (0, 0) [m]
  double y0 = 0.0;        // world y of the centre of cell (0, 0) [m]
  double cellsize = 1.0;  // cell spacing [m]
};

// The clutter layout on the raster of a height file's layout.
inline clutter_file_layout clutter_layout_of(const height_file_layout& h) {
  clutter_file_layout c;
  c.rows = h.rows;
  c.cols = h.cols;
  c.x0 = h.xlc;
  c.y0 = h.ylc;
  c.cellsize = h.gridsize;
  return c;
}

// The header text of a height file: the magic line and the five numbered lines, each with the
// chosen line end.
std::string height_file_header_text(std::uint32_t file_size, std::uint32_t rows, std::uint32_t cols, bool crlf);

// The information text: "xlc x ylc y gridsize g minimum lo maximum hi".
std::string height_file_info_text(double xlc, double ylc, double gridsize, double minimum, double maximum);

// Writes a complete height file; the information text's minimum and maximum are those of the
// written heights, clamped below at 0. Returns false when the file cannot be written.
bool write_height_file(const std::string& path, const height_file_layout& layout, const height_function& height);

// Writes a height file whose header page is the given text (padded with NUL bytes to one page)
// followed by the given number of height bytes (all zero). For fixtures of malformed headers.
bool write_raw_height_file(const std::string& path, const std::string& page_text, std::uint64_t height_bytes);

// The clutter file text: magic line, origin and cell size, counts, then one row per line
// ("2" for a row equal to the one below it, else the first bit and the run lengths).
std::string clutter_file_text(const clutter_file_layout& layout, const building_mask& building);
bool write_clutter_file(const std::string& path, const clutter_file_layout& layout, const building_mask& building);
