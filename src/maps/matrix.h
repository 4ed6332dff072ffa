#pragma once
// Two-dimensional arrays of raster values. T is the storage type of an element (double, 16-bit
// signed heights, 16-bit unsigned counts), S the type in which sums and tolerances are expressed.
// Element (x, y) is column x (x = 0 at the west edge) and row y (y = 0 at the south edge).
//
// Every operation of the family reads and writes elements through the virtual accessors
// get(i) / ref(i), so a derived form that keeps its elements in another layout (the memory-mapped
// terrain heights) inherits them all. Hot loops that would pay for a virtual call per element may
// read plain_data() instead: it gives the same values for a plain matrix and is nullptr for a
// derived form with another layout.
//
// Operands of the two-matrix operations must have the same size; a mismatch is a programming
// error and aborts (it would read or write past an operand's storage).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "maps/check.h"

// CRC-32 of size bytes, zlib's polynomial (the matrix and terrain checksums); 0 for no bytes.
std::uint32_t crc32_of_bytes(const void* bytes, std::size_t size);

namespace rfn_matrix_detail {
// Integer arithmetic of 16-bit elements is done wide, then stored back with wrap-around.
template <class T>
using wide_t = std::conditional_t<std::is_integral_v<T>, std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>, T>;

inline uint32_t element_count(uint32_t rows, uint32_t cols) {
  const uint64_t n = static_cast<uint64_t>(rows) * cols;
  RFN_CHECK(n <= UINT32_MAX);
  return static_cast<uint32_t>(n);
}
}  // namespace rfn_matrix_detail

template <class T, class S>
class Rfn_MatrixT {
 public:
  using W = rfn_matrix_detail::wide_t<T>;

  T* data;        // element storage, owned; plain layout: element (x, y) at data[y*cols + x]
  uint32_t rows;  // y runs over 0..rows-1
  uint32_t cols;  // x runs over 0..cols-1
  uint32_t count; // rows * cols
  uint32_t crc;   // last CRC-32 computed by crc32(); all ones when none was computed

  Rfn_MatrixT() : data(nullptr), rows(0), cols(0), count(0), crc(0xFFFFFFFFu) {}

  Rfn_MatrixT(uint32_t r, uint32_t c, const T& init)
      : data(nullptr), rows(r), cols(c), count(rfn_matrix_detail::element_count(r, c)), crc(0xFFFFFFFFu) {
    data = count ? new T[count] : nullptr;
    for (uint32_t i = 0; i < count; ++i) data[i] = init;
  }

  // A plain copy of a's elements (read in a's own layout, so a derived form copies correctly).
  Rfn_MatrixT(const Rfn_MatrixT& a) : data(nullptr), rows(a.rows), cols(a.cols), count(a.count), crc(0xFFFFFFFFu) {
    data = count ? new T[count] : nullptr;
    if (const T* p = a.plain_data()) {
      if (count) std::memcpy(data, p, sizeof(T) * count);
    } else {
      for (uint32_t i = count; i-- > 0;) data[i] = a.get(i);
    }
  }

  virtual ~Rfn_MatrixT() { delete[] data; }

  virtual Rfn_MatrixT& operator=(const Rfn_MatrixT& a) {
    if (&a == this) return *this;
    require_same_size(a);
    const T* src = a.plain_data();
    T* dst = plain_data();
    if (src && dst) {
      if (count) std::memcpy(dst, src, sizeof(T) * count);
    } else {
      for (uint32_t i = count; i-- > 0;) ref(i) = a.get(i);
    }
    return *this;
  }

  virtual bool operator==(const Rfn_MatrixT& a) const {
    require_same_size(a);
    for (uint32_t i = count; i-- > 0;)
      if (!(get(i) == a.get(i))) return false;
    return true;
  }
  virtual bool operator!=(const Rfn_MatrixT& a) const { return !(*this == a); }

  // True when |e - a(e)| <= eps for every element (16-bit differences taken in integers).
  virtual bool approx_equal(const Rfn_MatrixT& a, S eps) const {
    require_same_size(a);
    for (uint32_t i = count; i-- > 0;) {
      S d;
      if constexpr (std::is_integral_v<T>) {
        const int64_t diff = static_cast<int64_t>(get(i)) - static_cast<int64_t>(a.get(i));
        d = static_cast<S>(diff < 0 ? -diff : diff);
      } else {
        d = static_cast<S>(std::fabs(get(i) - a.get(i)));
      }
      if (!(d <= eps)) return false;
    }
    return true;
  }

  virtual Rfn_MatrixT& negate(const Rfn_MatrixT& a) {
    require_same_size(a);
    for (uint32_t i = count; i-- > 0;) ref(i) = static_cast<T>(-static_cast<W>(a.get(i)));
    return *this;
  }
  virtual Rfn_MatrixT& negate() {
    for (uint32_t i = count; i-- > 0;) ref(i) = static_cast<T>(-static_cast<W>(get(i)));
    return *this;
  }
  virtual Rfn_MatrixT& add(const Rfn_MatrixT& a, const Rfn_MatrixT& b) {
    require_same_size(a);
    require_same_size(b);
    for (uint32_t i = count; i-- > 0;) ref(i) = static_cast<T>(static_cast<W>(a.get(i)) + static_cast<W>(b.get(i)));
    return *this;
  }
  virtual Rfn_MatrixT& add(const Rfn_MatrixT& a) {
    require_same_size(a);
    for (uint32_t i = count; i-- > 0;) ref(i) = static_cast<T>(static_cast<W>(get(i)) + static_cast<W>(a.get(i)));
    return *this;
  }
  virtual Rfn_MatrixT& sub(const Rfn_MatrixT& a, const Rfn_MatrixT& b) {
    require_same_size(a);
    require_same_size(b);
    for (uint32_t i = count; i-- > 0;) ref(i) = static_cast<T>(static_cast<W>(a.get(i)) - static_cast<W>(b.get(i)));
    return *this;
  }
  virtual Rfn_MatrixT& sub(const Rfn_MatrixT& a) {
    require_same_size(a);
    for (uint32_t i = count; i-- > 0;) ref(i) = static_cast<T>(static_cast<W>(get(i)) - static_cast<W>(a.get(i)));
    return *this;
  }
  // The matrix product is not provided.
  virtual Rfn_MatrixT& mul(const Rfn_MatrixT&, const Rfn_MatrixT&) {
    std::fputs("oops, ... not implemented\n", stdout);
    return *this;
  }
  virtual Rfn_MatrixT& mul(const Rfn_MatrixT& a, const T& s) {
    require_same_size(a);
    for (uint32_t i = count; i-- > 0;) ref(i) = static_cast<T>(static_cast<W>(a.get(i)) * static_cast<W>(s));
    return *this;
  }
  virtual Rfn_MatrixT& mul(const T& s, const Rfn_MatrixT& a) {
    require_same_size(a);
    for (uint32_t i = count; i-- > 0;) ref(i) = static_cast<T>(static_cast<W>(s) * static_cast<W>(a.get(i)));
    return *this;
  }
  virtual Rfn_MatrixT& mul(const T& s) {
    for (uint32_t i = count; i-- > 0;) ref(i) = static_cast<T>(static_cast<W>(get(i)) * static_cast<W>(s));
    return *this;
  }
  // Division by zero is the caller's to avoid for integer storage; quotients truncate.
  virtual Rfn_MatrixT& div(const Rfn_MatrixT& a, const T& s) {
    require_same_size(a);
    for (uint32_t i = count; i-- > 0;) ref(i) = static_cast<T>(static_cast<W>(a.get(i)) / static_cast<W>(s));
    return *this;
  }
  virtual Rfn_MatrixT& div(const T& s) {
    for (uint32_t i = count; i-- > 0;) ref(i) = static_cast<T>(static_cast<W>(get(i)) / static_cast<W>(s));
    return *this;
  }

  virtual Rfn_MatrixT& operator+=(const Rfn_MatrixT& a) { return add(a); }
  virtual Rfn_MatrixT& operator-=(const Rfn_MatrixT& a) { return sub(a); }
  virtual Rfn_MatrixT& operator*=(const T& s) { return mul(s); }
  virtual Rfn_MatrixT& operator/=(const T& s) { return div(s); }

  // By-value results are plain matrices.
  virtual Rfn_MatrixT operator+(const Rfn_MatrixT& a) const {
    Rfn_MatrixT r(*this);
    r += a;
    return r;
  }
  virtual Rfn_MatrixT operator+() const { return Rfn_MatrixT(*this); }
  virtual Rfn_MatrixT operator-(const Rfn_MatrixT& a) const {
    Rfn_MatrixT r(*this);
    r -= a;
    return r;
  }
  virtual Rfn_MatrixT operator-() const {
    Rfn_MatrixT r(*this);
    r.negate();
    return r;
  }
  virtual Rfn_MatrixT operator*(const T& s) const {
    Rfn_MatrixT r(*this);
    r *= s;
    return r;
  }
  virtual Rfn_MatrixT operator/(const T& s) const {
    Rfn_MatrixT r(*this);
    r /= s;
    return r;
  }

  // Element (row r, column c) = 1 when r == c, else 0.
  virtual Rfn_MatrixT& identity() {
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c) ref(r * cols + c) = static_cast<T>(r == c ? 1 : 0);
    return *this;
  }

  // Nearest-neighbour resampling of a into this matrix's size.
  virtual Rfn_MatrixT& resample(const Rfn_MatrixT& a) {
    if (count == 0) return *this;
    RFN_CHECK(a.count > 0);
    const double ry = static_cast<double>(a.rows) / rows;
    const double rx = static_cast<double>(a.cols) / cols;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t r = k / cols;
      const uint32_t c = k % cols;
      const auto sr = static_cast<uint32_t>(std::trunc(r * ry));
      const auto sc = static_cast<uint32_t>(std::trunc(c * rx));
      ref(k) = a.get(sr * a.cols + sc);
    }
    return *this;
  }

  // This matrix receives a's columns x0..x1-1 of rows y0..y1-1 (0 outside a); it must have
  // (y1 - y0) rows of (x1 - x0) columns.
  virtual Rfn_MatrixT& copy_block(const Rfn_MatrixT& a, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    RFN_CHECK(x0 <= x1 && y0 <= y1 && cols == x1 - x0 && rows == y1 - y0);
    uint32_t k = 0;
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x) ref(k++) = (x < a.cols && y < a.rows) ? a.get(y * a.cols + x) : T(0);
    return *this;
  }

  // Scans run from the last element down to the first; an empty matrix gives 0 (min_max leaves
  // lo and hi as they were) without reading anything.
  virtual T max() const {
    if (count == 0) return T(0);
    T v = get(count - 1);
    for (uint32_t i = count - 1; i-- > 0;) {
      const T e = get(i);
      if (e > v) v = e;
    }
    return v;
  }
  virtual T min() const {
    if (count == 0) return T(0);
    T v = get(count - 1);
    for (uint32_t i = count - 1; i-- > 0;) {
      const T e = get(i);
      if (e < v) v = e;
    }
    return v;
  }
  // Smallest element greater than zero; 0 when there is none.
  virtual T min_positive() const {
    T v = T(0);
    for (uint32_t i = count; i-- > 0;) {
      const T e = get(i);
      if (e > T(0) && (v == T(0) || e < v)) v = e;
    }
    return v;
  }
  virtual void min_max(T& lo, T& hi) const {
    if (count == 0) return;
    T l = get(count - 1);
    T h = l;
    for (uint32_t i = count - 1; i-- > 0;) {
      const T e = get(i);
      if (e < l) l = e;
      if (e > h) h = e;
    }
    lo = l;
    hi = h;
  }

  // CRC-32 (zlib's) of the storage as raw bytes, also kept in crc.
  virtual uint32_t crc32() {
    crc = crc32_of_bytes(data, count ? sizeof(T) * static_cast<size_t>(count) : 0);
    return crc;
  }

  // New storage of rows * cols elements, zeroed when clear is true (else undefined); the old
  // elements are lost and crc is kept.
  virtual void resize(uint32_t r, uint32_t c, bool clear) {
    const uint32_t n = rfn_matrix_detail::element_count(r, c);
    delete[] data;
    rows = r;
    cols = c;
    count = n;
    data = count ? new T[count] : nullptr;
    if (clear && count) std::memset(static_cast<void*>(data), 0, sizeof(T) * count);
  }

  // Sum of all elements as S, formed from the last element to the first.
  virtual S sum() const {
    if (count == 0) return S(0);
    S v = static_cast<S>(get(count - 1));
    for (uint32_t i = count - 1; i-- > 0;) v += static_cast<S>(get(i));
    return v;
  }

  virtual void clear() {
    for (uint32_t i = count; i-- > 0;) ref(i) = T(0);
  }

  virtual T get(uint32_t x, uint32_t y) const { return get(y * cols + x); }
  virtual T& ref(uint32_t x, uint32_t y) { return ref(y * cols + x); }
  virtual T get(uint32_t i) const { return data[i]; }
  virtual T& ref(uint32_t i) { return data[i]; }

  // The elements in plain row order (element (x, y) at [y*cols + x]) for hot loops, or nullptr
  // when a derived form keeps them in another layout; such a form must override both.
  virtual const T* plain_data() const { return data; }
  virtual T* plain_data() { return data; }

 protected:
  void require_same_size(const Rfn_MatrixT& a) const { RFN_CHECK(a.rows == rows && a.cols == cols); }
};

// The coverage map's matrix: a plain matrix with two flags and three values of its own, all zero
// after construction, which no operation of the family touches.
template <class T, class S>
class Rfn_ExtMatrixT : public Rfn_MatrixT<T, S> {
 public:
  bool flag1 = false;
  bool flag2 = false;
  double value1 = 0.0;
  double value2 = 0.0;
  double value3 = 0.0;

  using Rfn_MatrixT<T, S>::Rfn_MatrixT;
  using Rfn_MatrixT<T, S>::operator=;
  ~Rfn_ExtMatrixT() override = default;
};
