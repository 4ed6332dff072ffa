#pragma once
// Palette colours of the window kit. A colour is a palette index 0..16; every backend shows
// the index with the same red, green and blue values.
namespace kit {

enum palette_index : int {
  white = 0,
  black = 1,
  red = 2,
  green = 3,
  blue = 4,
  yellow = 5,
  violet = 6,
  orange = 7,
  cyan = 8,
  brown = 9,
  pink = 10,
  green2 = 11,
  blue2 = 12,
  grey1 = 13,
  grey2 = 14,
  grey3 = 15,
  ivory = 16,
};

inline constexpr int palette_size = 17;

class color {
 public:
  constexpr color() = default;
  constexpr color(int index) : index_(index) {}  // NOLINT: palette indices convert implicitly

  constexpr int index() const { return index_; }
  constexpr operator int() const { return index_; }  // NOLINT

  // Red, green and blue 0..255 of the palette entry; an index outside the palette gives black.
  void get_rgb(int& r, int& g, int& b) const;

 private:
  int index_ = black;
};

}  // namespace kit
