#pragma once
// The terrain height file (".map"): one page of text header, then 16-bit little-endian heights in
// tiles of one page (32 rows of 64 columns each), so that the file can be mapped into memory
// unchanged. This header holds the format constants, the header-page parser and the POSIX mapping
// layer; Rfn_MappedMatrixT (mapped_matrix.h) builds on them.
#include <cstddef>
#include <cstdint>

// Size of the header page and of one tile [bytes].
constexpr std::uint32_t height_file_page_size = 4096;
// Bytes per height.
constexpr std::uint32_t height_file_entry_size = 2;
// Heights per tile, rows and columns per tile.
constexpr std::uint32_t height_tile_size = 2048;
constexpr std::uint32_t height_tile_rows = 32;
constexpr std::uint32_t height_tile_cols = 64;
// Largest number of rows or columns a height file may have.
constexpr std::uint32_t height_file_max_side = 32767;
// The magic line (53 characters, without its line end).
constexpr char height_file_magic[] = "# memory mapped matrix, Teluvia terrain height map v1";
constexpr std::size_t height_file_magic_length = sizeof(height_file_magic) - 1;
// Length of the header text with LF and with CR LF line ends.
constexpr int height_header_length_lf = 159;
constexpr int height_header_length_crlf = 165;

// What the header page says, and what follows from it.
struct height_file_header {
  std::uint32_t given_file_size = 0;  // "filesize" (0: not given)
  std::uint32_t page_size = 0;
  std::uint32_t entry_size = 0;
  std::uint32_t rows = 0;
  std::uint32_t cols = 0;
  bool crlf = false;          // the magic line ends in CR LF
  int header_length = 0;      // 159 or 165
  std::uint32_t tiles_across = 0;
  std::uint32_t tiles_down = 0;
  std::uint64_t file_size = 0;  // computed size of the whole file [bytes]
};

enum class height_header_result {
  ok,
  bad_magic,      // bytes 0..52 are not the magic line
  bad_numbers,    // the five numbers could not be read, or pagesize/entrysize/rows/columns are wrong
  too_large,      // rows or columns above height_file_max_side
  size_mismatch,  // a given filesize differs from the computed size
};

// Checks a header page (page_length bytes, at least height_file_page_size for a real file; the
// parser works on a NUL-terminated copy of at most one page). Fills out as far as it got: the line
// end style and header length are set whenever the numbers were accepted.
height_header_result parse_height_file_header(const char* page, std::size_t page_length,
                                              height_file_header& out);

// Byte offset in the file of the height at column x, row y (row 0 at the south edge).
constexpr std::uint64_t height_file_offset(std::uint32_t x, std::uint32_t y,
                                           std::uint32_t tiles_across) {
  return height_file_page_size +
         2ull * ((static_cast<std::uint64_t>(y / height_tile_rows) * tiles_across + x / height_tile_cols) *
                     height_tile_size +
                 (y % height_tile_rows) * height_tile_cols + (x % height_tile_cols));
}

// Mapping layer over POSIX mmap. map_file_view maps length bytes of the open descriptor from
// offset 0, shared; writable selects a read-write view, and notes the file as mapped
// (kit/mapped_files.h) while the view lasts. Returns nullptr on failure.
void* map_file_view(int fd, std::uint64_t length, bool writable);
// Unmaps a view made by map_file_view; 0 on success, -1 on failure.
int unmap_file_view(void* view, std::uint64_t length);
