#pragma once
// An XPM image text in one zero-filled buffer: the values line, one colour line per colour and
// one pixel line per image row (top row first), each ending with a NUL byte, and the table of
// line starts that the window kit turns into a pixel image. Pixels left at NUL are not part of
// the image.
#include <cstdint>

class Rfn_Pixmap {
 public:
  uint32_t size;                // bytes of the buffer
  uint32_t chars_per_pixel;     // 1 for fewer than 65 colours, else 2
  uint32_t colour_line_length;  // chars_per_pixel + 11
  uint32_t width;               // pixels per row
  uint32_t height;              // rows
  uint32_t colours;             // number of colours
  char* buffer;                 // all lines, owned
  char* colour_lines;           // first colour line
  char* pixel_lines;            // first pixel line
  char** lines;                 // 1 + colours + height line starts, owned

  // At most 4096 colours (two characters per pixel give 64 * 64 symbols).
  Rfn_Pixmap(uint32_t width, uint32_t height, uint32_t colours);
  Rfn_Pixmap(const Rfn_Pixmap&) = delete;
  Rfn_Pixmap& operator=(const Rfn_Pixmap&) = delete;
  ~Rfn_Pixmap();

  // Writes red, green and blue (0..255) into colour line k.
  void set_color(uint32_t k, int32_t r, int32_t g, int32_t b);
  // The symbol sequence: "." (or ".."), then the last character steps through
  // . # a..z A..Z 0..9 and carries into the one before it. s holds chars_per_pixel + 1 bytes.
  void first_symbol(char* s) const;
  void next_symbol(char* s) const;

  // Colour line k's symbol (chars_per_pixel characters, not NUL-terminated).
  const char* symbol(uint32_t k) const { return lines[1 + k]; }
  // Pixel line t from the top.
  char* pixel_line(uint32_t t) { return lines[1 + colours + t]; }
};
