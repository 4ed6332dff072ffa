#pragma once
// The terrain heights as a matrix whose elements live in a memory-mapped terrain height file
// (heightfile.h): the header page is checked when the file is opened, and every element access is
// translated into the file's tile layout (32 rows of 64 columns per page). Only the
// <short, double> form exists (16-bit little-endian heights in metres).
//
// The mapping is shared and writable, as the format intends; the program itself never writes
// heights, and it never lengthens or otherwise changes the file: a file shorter than its header
// implies is refused.
#include <bit>
#include <cstdint>
#include <string>

#include "maps/heightfile.h"
#include "maps/matrix.h"

template <class T, class S>
class Rfn_MappedMatrixT : public Rfn_MatrixT<T, S> {
  static_assert(sizeof(T) == 2, "heights are 16-bit numbers");
  static_assert(std::endian::native == std::endian::little, "the file's heights are little-endian");

 public:
  using Rfn_MatrixT<T, S>::data;
  using Rfn_MatrixT<T, S>::rows;
  using Rfn_MatrixT<T, S>::cols;
  using Rfn_MatrixT<T, S>::count;
  using Rfn_MatrixT<T, S>::crc;

  int file_handle = -1;                // descriptor of the mapped file; -1 when none
  unsigned char* view = nullptr;       // start of the mapped file (the header page)
  std::int32_t header_length = 0;      // 159 or 165
  std::int32_t info_length = 0;        // length of the information text
  std::uint64_t file_size = 0;         // computed size of the file [bytes]
  std::string file_name;               // the file as given
  bool mapped = false;                 // passed every check and is mapped
  static constexpr std::uint32_t tile_shift = 11;
  static constexpr std::uint32_t tile_size = 2048;
  static constexpr std::uint32_t tile_row_shift = 5;
  static constexpr std::uint32_t tile_rows = 32;
  static constexpr std::uint32_t tile_row_mask = 31;
  static constexpr std::uint32_t tile_col_shift = 6;
  static constexpr std::uint32_t tile_cols = 64;
  static constexpr std::uint32_t tile_col_mask = 63;
  static constexpr std::uint32_t page_shift = 12;
  std::uint32_t tiles_across = 0;
  std::uint32_t tiles_down = 0;

  // Opens, checks and maps the file. The object always comes into being; `mapped` tells whether
  // it can be used. Writes "Unix format\n" or "Windows format\n" once the header numbers are
  // accepted, and "cannot reopen file ...\n" / "cannot map file ...\n" on those failures, to the
  // standard output. A failed open keeps nothing (descriptor, mapping).
  explicit Rfn_MappedMatrixT(const char* name);
  ~Rfn_MappedMatrixT() override;
  Rfn_MappedMatrixT(const Rfn_MappedMatrixT&) = delete;
  Rfn_MappedMatrixT& operator=(const Rfn_MappedMatrixT&) = delete;

  // The element at column x, row y, read straight from its tile (no virtual call).
  T at(std::uint32_t x, std::uint32_t y) const {
    return data[(((y >> tile_row_shift) * tiles_across + (x >> tile_col_shift)) << tile_shift) +
                ((y & tile_row_mask) << tile_col_shift) + (x & tile_col_mask)];
  }
  // The information text of the header page.
  std::string info_text() const {
    return mapped ? std::string(reinterpret_cast<const char*>(view) + header_length, info_length) : std::string();
  }

  // CRC-32 of the whole mapped file, header page included.
  std::uint32_t crc32() override;
  // The size is fixed by the file: resize and clear change nothing.
  void resize(std::uint32_t, std::uint32_t, bool) override {}
  void clear() override {}
  T get(std::uint32_t x, std::uint32_t y) const override { return at(x, y); }
  T& ref(std::uint32_t x, std::uint32_t y) override {
    return data[(((y >> tile_row_shift) * tiles_across + (x >> tile_col_shift)) << tile_shift) +
                ((y & tile_row_mask) << tile_col_shift) + (x & tile_col_mask)];
  }
  T get(std::uint32_t i) const override { return get(i % cols, i / cols); }
  T& ref(std::uint32_t i) override { return ref(i % cols, i / cols); }
  const T* plain_data() const override { return nullptr; }
  T* plain_data() override { return nullptr; }

 private:
  // The second half of opening: reopens the file for reading and writing and maps it.
  bool map_file();
  void release();
};

extern template class Rfn_MappedMatrixT<short, double>;
