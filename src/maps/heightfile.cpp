/*
 * Checks the first page of a height file, working out the tile layout and the expected file size
 * from its five numbers, and maps an open height file into memory with POSIX mmap.
 * parse_height_file_header runs on a copy of the header page before anything is mapped.
 * map_file_view and unmap_file_view form a pair: each view is noted in the kit's mapped-file
 * registry while it lasts, and the length given to unmap must be the length that was mapped.
 */
#include "maps/heightfile.h"

#include <sys/mman.h>

#include <cctype>
#include <cstring>
#include <string>

#include "kit/mapped_files.h"

namespace {

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

void skip_blanks(const char*& p) {
  while (*p != '\0' && is_blank(*p)) ++p;
}

// One header line after the magic: a key word of at most 10 characters (not compared), then an
// unsigned decimal number that must fit 32 bits.
bool read_keyed_number(const char*& p, std::uint32_t& value) {
  skip_blanks(p);
  // The key word is only skipped and never compared, and at most 10 characters of it are skipped;
  // any rest of a longer word is then where the number is looked for.
  int word = 0;
  while (*p != '\0' && !is_blank(*p) && word < 10) {
    ++p;
    ++word;
  }
  if (word == 0) return false;
  skip_blanks(p);
  if (*p == '+') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  std::uint64_t v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + static_cast<std::uint64_t>(*p - '0');
    // Checked after each digit, so v never grows past ten times the limit plus 9 and cannot wrap
    // in 64 bits; "4294967296" fails on its last digit.
    if (v > 0xffffffffull) return false;
    ++p;
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

height_header_result parse_height_file_header(const char* page, std::size_t page_length,
                                              height_file_header& out) {
  // Only the first page is ever read, even when the caller passes more bytes.
  const std::size_t n = page_length < height_file_page_size ? page_length : height_file_page_size;
  if (n < height_file_magic_length || std::memcmp(page, height_file_magic, height_file_magic_length) != 0)
    return height_header_result::bad_magic;

  // The copy's NUL ends the blank-skipping and digit loops at the end of the page.
  std::string text(page, n);  // a NUL-terminated copy: the numbers never run past the page
  const char* p = text.c_str() + height_file_magic_length;
  std::uint32_t v[5] = {};
  for (std::uint32_t& x : v)
    if (!read_keyed_number(p, x)) return height_header_result::bad_numbers;
  out.given_file_size = v[0];
  out.page_size = v[1];
  out.entry_size = v[2];
  out.rows = v[3];
  out.cols = v[4];
  if (out.page_size != height_file_page_size || out.entry_size != height_file_entry_size || out.rows == 0 ||
      out.cols == 0)
    return height_header_result::bad_numbers;
  if (out.rows > height_file_max_side || out.cols > height_file_max_side) return height_header_result::too_large;

  // The two bytes right after the magic line; the length test makes sure both exist.
  out.crlf = n > height_file_magic_length + 1 && page[height_file_magic_length] == '\r' &&
             page[height_file_magic_length + 1] == '\n';
  out.header_length = out.crlf ? height_header_length_crlf : height_header_length_lf;
  // Rounds up to whole tiles: 100 columns give (99 + 64) / 64 = 2 tiles across, and 64 columns
  // give exactly 1.
  out.tiles_across = (out.cols - 1 + height_tile_cols) / height_tile_cols;
  out.tiles_down = (out.rows - 1 + height_tile_rows) / height_tile_rows;
  // Every tile is counted in full, padding included: 33 rows by 100 columns give 2 by 2 tiles, so
  // 2*32*2*64*2 + 4096 = 20480 bytes.
  out.file_size = static_cast<std::uint64_t>(out.tiles_down) * height_tile_rows * out.tiles_across *
                      height_tile_cols * height_file_entry_size +
                  height_file_page_size;
  // A filesize of 0 means none was given, so nothing is compared.
  if (out.given_file_size != 0 && out.given_file_size != out.file_size) return height_header_result::size_mismatch;
  return height_header_result::ok;
}

void* map_file_view(int fd, std::uint64_t length, bool writable) {
  if (fd < 0 || length == 0) return nullptr;
  const int prot = writable ? (PROT_READ | PROT_WRITE) : PROT_READ;
  // The view starts at offset 0, so the header page lies inside it; MAP_SHARED lets writes through
  // a writable view reach the file.
  void* view = ::mmap(nullptr, static_cast<std::size_t>(length), prot, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) return nullptr;
  // Noted so that the file writer never writes into the file under the view.
  if (!kit::note_mapped_file(view, fd)) {
    ::munmap(view, static_cast<std::size_t>(length));
    // A view that could not be noted is unmapped again before returning, so none is left behind.
    return nullptr;
  }
  return view;
}

int unmap_file_view(void* view, std::uint64_t length) {
  if (view == nullptr) return -1;
  // The registry entry is dropped first, whatever munmap then returns.
  kit::forget_mapped_file(view);
  return ::munmap(view, static_cast<std::size_t>(length)) == 0 ? 0 : -1;
}
