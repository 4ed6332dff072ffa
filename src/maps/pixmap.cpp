/*
 * Builds an XPM image text in one zero-filled buffer. The constructor sizes and lays out the
 * values line, the colour lines and the pixel lines, fills in the first two kinds and records
 * every line start in lines. Colour lines start black, with symbols stepped by next_symbol;
 * set_color later rewrites only their six hex digits, and pixel lines stay zeroed until the caller
 * writes them.
 */
#include "maps/pixmap.h"

#include <cstdio>
#include <cstring>

#include "maps/check.h"

namespace {

constexpr uint32_t values_line_length = 33;  // "%8d%8d%8d%8d" and its NUL

// The character after c in . # a..z A..Z 0..9; '.' after '9' (the caller carries).
char next_char(char c) {
  if (c == '.') return '#';
  if (c == '#') return 'a';
  if (c == 'z') return 'A';
  if (c == 'Z') return '0';
  if (c == '9') return '.';
  return static_cast<char>(c + 1);
}

}  // namespace

Rfn_Pixmap::Rfn_Pixmap(uint32_t w, uint32_t h, uint32_t c) : width(w), height(h), colours(c) {
  RFN_CHECK(c >= 1 && c <= 64u * 64u);
  // The symbol alphabet has 64 characters (. # a..z A..Z 0..9), so 65 or more colours need two
  // characters per pixel.
  chars_per_pixel = c < 65 ? 1 : 2;
  // Symbol, " c #", six hex digits and NUL: 1 + 4 + 6 + 1 = 12 for one character per pixel.
  colour_line_length = chars_per_pixel + 11;
  const uint64_t pixel_line_length = static_cast<uint64_t>(w) * chars_per_pixel + 1;
  // The last byte is a spare NUL; for example 3 x 2 pixels with 2 colours give 33 + 2*12 + 2*4 + 1
  // = 66 bytes.
  const uint64_t total = values_line_length + static_cast<uint64_t>(c) * colour_line_length +
                         static_cast<uint64_t>(h) * pixel_line_length + 1;
  RFN_CHECK(total <= UINT32_MAX);
  size = static_cast<uint32_t>(total);
  buffer = new char[size]();
  lines = new char*[1 + static_cast<size_t>(c) + h];

  std::snprintf(buffer, values_line_length, "%8d%8d%8d%8d", static_cast<int>(w), static_cast<int>(h),
                static_cast<int>(c), static_cast<int>(chars_per_pixel));
  lines[0] = buffer;
  colour_lines = buffer + values_line_length;
  char symbol_text[3] = {};
  first_symbol(symbol_text);
  for (uint32_t k = 0; k < c; ++k) {
    char* line = colour_lines + static_cast<size_t>(k) * colour_line_length;
    std::snprintf(line, colour_line_length, "%s c #%02x%02x%02x", symbol_text, 0, 0, 0);
    lines[1 + k] = line;
    next_symbol(symbol_text);
  }
  pixel_lines = colour_lines + static_cast<size_t>(c) * colour_line_length;
  for (uint32_t t = 0; t < h; ++t) lines[1 + c + t] = pixel_lines + static_cast<size_t>(t) * pixel_line_length;
}

Rfn_Pixmap::~Rfn_Pixmap() {
  delete[] lines;
  delete[] buffer;
}

void Rfn_Pixmap::set_color(uint32_t k, int32_t r, int32_t g, int32_t b) {
  RFN_CHECK(k < colours);
  char* at = lines[1 + k] + chars_per_pixel + 4;  // after the symbol and " c #"
  char text[32];
  std::snprintf(text, sizeof text, "%02x%02x%02x", static_cast<unsigned>(r) & 0xFFu, static_cast<unsigned>(g) & 0xFFu,
                static_cast<unsigned>(b) & 0xFFu);
  // Only the six digits are copied, so the line's NUL terminator stays in place.
  std::memcpy(at, text, 6);
}

void Rfn_Pixmap::first_symbol(char* s) const {
  for (uint32_t i = 0; i < chars_per_pixel; ++i) s[i] = '.';
  s[chars_per_pixel] = '\0';
}

void Rfn_Pixmap::next_symbol(char* s) const {
  for (uint32_t i = chars_per_pixel; i-- > 0;) {
    s[i] = next_char(s[i]);
    // A character that wraps to '.' carries into the one before it, so ".9" becomes "#.".
    if (s[i] != '.') break;  // no carry
  }
}
