#pragma once
// XPM image text to a QImage for the Qt window-kit backend. Private to src/kit.
#include <QImage>

namespace kit::qt {

// Builds an ARGB image from an XPM line table: line 0 "width height colours chars_per_pixel",
// then one line per colour ("<symbol> c #rrggbb" or "<symbol> c None"), then one line per pixel
// row, top row first, each of width * chars_per_pixel characters. Symbols have 1 or 2
// characters. Pixels whose symbol is "None", unknown or holds a NUL byte are transparent, so
// putting the image leaves them untouched. Returns a null image for a malformed header or
// colour table.
QImage image_from_xpm(const char* const* lines);

}  // namespace kit::qt
