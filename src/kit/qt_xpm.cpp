#include "kit/qt_xpm.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace kit::qt {

namespace {

// Largest image side accepted, in pixels.
constexpr int max_side = 16384;

int symbol_key(const char* s, int chars_per_pixel) {
  const int first = static_cast<unsigned char>(s[0]);
  return chars_per_pixel == 1 ? first : first * 256 + static_cast<unsigned char>(s[1]);
}

// Parses the colour part of a colour line ("c #rrggbb" or "c None"); false when unreadable.
bool parse_colour(const char* spec, QRgb& rgb) {
  const char* c = std::strstr(spec, "c ");
  if (!c) return false;
  c += 2;
  while (*c == ' ' || *c == '\t') ++c;
  if (std::strncmp(c, "None", 4) == 0 || std::strncmp(c, "none", 4) == 0) {
    rgb = qRgba(0, 0, 0, 0);
    return true;
  }
  unsigned r = 0, g = 0, b = 0;
  if (c[0] == '#' && std::strlen(c) >= 7 && std::sscanf(c + 1, "%2x%2x%2x", &r, &g, &b) == 3) {
    rgb = qRgba(int(r), int(g), int(b), 255);
    return true;
  }
  return false;
}

}  // namespace

QImage image_from_xpm(const char* const* lines) {
  if (!lines || !lines[0]) return {};
  int width = 0, height = 0, colours = 0, chars_per_pixel = 0;
  if (std::sscanf(lines[0], "%d %d %d %d", &width, &height, &colours, &chars_per_pixel) != 4) return {};
  if (width <= 0 || height <= 0 || width > max_side || height > max_side) return {};
  if (colours <= 0 || chars_per_pixel < 1 || chars_per_pixel > 2) return {};
  if (colours > (chars_per_pixel == 1 ? 256 : 65536)) return {};

  // Symbol -> colour; unknown symbols stay transparent.
  std::vector<QRgb> table(chars_per_pixel == 1 ? 256 : 65536, qRgba(0, 0, 0, 0));
  for (int k = 0; k < colours; ++k) {
    const char* line = lines[1 + k];
    if (!line || std::strlen(line) < size_t(chars_per_pixel)) return {};
    QRgb rgb;
    if (!parse_colour(line + chars_per_pixel, rgb)) return {};
    table[size_t(symbol_key(line, chars_per_pixel))] = rgb;
  }

  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int row = 0; row < height; ++row) {
    const char* line = lines[1 + colours + row];
    if (!line) break;
    QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(row));
    for (int col = 0; col < width; ++col) {
      const char* s = line + size_t(col) * size_t(chars_per_pixel);
      // A NUL symbol marks a pixel that is not part of the image: it stays transparent.
      if (s[0] == '\0' || (chars_per_pixel == 2 && s[1] == '\0')) continue;
      out[col] = table[size_t(symbol_key(s, chars_per_pixel))];
    }
  }
  return image;
}

}  // namespace kit::qt
