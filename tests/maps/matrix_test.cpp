/*
 * Exercises the Rfn_MatrixT family of dense matrices on small hand-checked cases. It covers
 * element scans, 16-bit wrapping arithmetic, double arithmetic with tolerance comparisons,
 * resampling and block copies, the checksum of the raw storage, resizing and copies, the extended
 * matrix, and size mismatches that abort. Two helpers build a matrix from a flat list and flatten
 * it again, both by linear index, so each expectation reads row by row. A column-major subclass
 * runs the same operations through the virtual accessors and must agree with a plain matrix.
 */
#include "maps/matrix.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

using MatD = Rfn_MatrixT<double, double>;
using MatS = Rfn_MatrixT<short, double>;
using MatU = Rfn_MatrixT<unsigned short, double>;

// Fills the matrix by linear index; values.at throws if the list holds fewer than rows * cols
// values, so a miscounted case fails at once.
template <class M, class T>
M make(uint32_t rows, uint32_t cols, std::vector<T> values) {
  M m(rows, cols, 0);
  for (uint32_t i = 0; i < m.count; ++i) m.ref(i) = values.at(i);
  return m;
}

template <class M>
std::vector<double> elements(const M& m) {
  std::vector<double> v;
  // Converting every element to double lets one vector type compare matrices of any element type.
  for (uint32_t i = 0; i < m.count; ++i) v.push_back(static_cast<double>(m.get(i)));
  return v;
}

// Keeps its elements column by column in a storage of its own, so only the virtual accessors
// reach them: every operation of the family must still give the plain matrix's results.
class ColumnMajorMatrix : public MatD {
 public:
  std::vector<double> store;
  // The base is built empty and only its size fields are set, so the elements live only in store.
  ColumnMajorMatrix(uint32_t r, uint32_t c) : MatD(), store(static_cast<size_t>(r) * c, 0.0) {
    rows = r;
    cols = c;
    count = r * c;
  }
  // Column x starts at x * rows in store, so with 3 rows cell (2, 1) is store[7].
  double get(uint32_t x, uint32_t y) const override { return store[static_cast<size_t>(x) * rows + y]; }
  double& ref(uint32_t x, uint32_t y) override { return store[static_cast<size_t>(x) * rows + y]; }
  // A linear index still counts row by row, as in the plain matrix: with 4 columns, i = 6 is x =
  // 2, y = 1.
  double get(uint32_t i) const override { return get(i % cols, i / cols); }
  double& ref(uint32_t i) override { return ref(i % cols, i / cols); }
  const double* plain_data() const override { return nullptr; }
  double* plain_data() override { return nullptr; }
};

TEST(MatrixTest, ScansRunFromTheLastElementDown) {
  // Summed from the last element down, -1e16 + 1e16 gives 0, and adding 1.0 gives 1.0. Summed from
  // the front, the 1.0 would be lost in 1e16 and the result would be 0.
  EXPECT_EQ((make<MatD, double>(1, 3, {1.0, 1e16, -1e16}).sum()), 1.0);
  const auto m = make<MatD, double>(2, 3, {4.0, -2.5, 9.0, 0.0, 9.0, 3.0});
  EXPECT_EQ(m.max(), 9.0);
  EXPECT_EQ(m.min(), -2.5);
  double lo = 0, hi = 0;
  m.min_max(lo, hi);
  EXPECT_EQ(lo, -2.5);
  EXPECT_EQ(hi, 9.0);
  EXPECT_EQ((make<MatD, double>(1, 1, {-7.0}).max()), -7.0);
  // Comparisons follow the storage type: signed for i16, unsigned for u16.
  EXPECT_EQ((make<MatS, short>(1, 2, {-5, 3}).min()), -5);
  EXPECT_EQ((make<MatU, unsigned short>(1, 2, {65535, 3}).max()), 65535);
  // 65535 + 65535 + 2 = 131072 shows the sum is carried in the double result type; the 16-bit
  // storage would wrap it to 0.
  EXPECT_EQ((make<MatU, unsigned short>(1, 3, {65535, 65535, 2}).sum()), 131072.0);
}

TEST(MatrixTest, MinPositiveIsTheSmallestElementAboveZero) {
  const struct {
    uint32_t cols;
    std::vector<unsigned short> values;
    unsigned short expected;
  } cases[] = {
      {6, {0, 0, 7, 3, 0, 5}, 3}, {3, {0, 0, 0}, 0}, {1, {4}, 4}, {4, {0, 0, 0, 9}, 9}, {3, {2, 0, 0}, 2},
  };
  // A row with no positive element, such as all zeros, gives 0, and a positive value in the first
  // or last place is still found.
  for (const auto& c : cases) EXPECT_EQ((make<MatU, unsigned short>(1, c.cols, c.values).min_positive()), c.expected);
  // A negative element never counts as positive, wherever it stands.
  EXPECT_EQ((make<MatD, double>(1, 3, {5.0, 2.0, -1.0}).min_positive()), 2.0);
}

TEST(MatrixTest, EmptyMatrixScansReadNothing) {
  const MatD empty;
  EXPECT_EQ(empty.max(), 0.0);
  EXPECT_EQ(empty.min(), 0.0);
  EXPECT_EQ(empty.sum(), 0.0);
  EXPECT_EQ(empty.min_positive(), 0.0);
  // With no elements min_max writes nothing, so the preset -1 and 1 must survive.
  double lo = -1, hi = 1;
  empty.min_max(lo, hi);
  EXPECT_EQ(lo, -1.0);
  EXPECT_EQ(hi, 1.0);
}

TEST(MatrixTest, SixteenBitArithmeticWrapsAndTruncates) {
  auto s = make<MatS, short>(1, 3, {200, -7, -32768});
  MatS t(s);
  t.mul(200);
  EXPECT_EQ(t.get(0u), -25536);  // 40000 wrapped to 16 bits
  t = s;
  t.div(2);
  EXPECT_EQ(t.get(1u), -3);  // toward zero
  t = s;
  // Negating -32768 wraps back to -32768 in 16 bits.
  t.negate();
  EXPECT_EQ(t.get(2u), -32768);
  // -32768 * 2 = -65536, which wraps to 0.
  EXPECT_EQ((s * 2).get(2u), 0);

  auto u = make<MatU, unsigned short>(1, 2, {65535, 0});
  MatU v(u);
  v.mul(u, 65535);
  EXPECT_EQ(v.get(0u), 1);  // 65535^2 mod 65536
  // 1 - 65535 = -65534, which is 2 modulo 65536.
  v.sub(u);
  EXPECT_EQ(v.get(0u), 2);
  // -65535 modulo 65536 is 1; below, 65535 + 65535 = 131070 wraps to 65534.
  EXPECT_EQ((-u).get(0u), 1);
  EXPECT_EQ((u + u).get(0u), 65534);
  EXPECT_EQ((u / 2).get(0u), 32767);

  const auto a = make<MatS, short>(1, 1, {32767});
  const auto b = make<MatS, short>(1, 1, {-32768});
  // The difference 32767 - (-32768) = 65535 is taken outside 16 bits, where it would wrap to -1,
  // and the tolerance is inclusive: 65534 rejects it and 65535 accepts it.
  EXPECT_FALSE(a.approx_equal(b, 65534.0));
  EXPECT_TRUE(a.approx_equal(b, 65535.0));
  EXPECT_TRUE(a.approx_equal(a, 0.0));
}

TEST(MatrixTest, DoubleArithmeticAndComparisons) {
  const auto a = make<MatD, double>(2, 2, {1.0, 2.0, 3.0, 4.0});
  const auto b = make<MatD, double>(2, 2, {0.5, 0.5, 0.5, 0.5});
  EXPECT_EQ(elements(a + b), (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
  EXPECT_EQ(elements(a - b), (std::vector<double>{0.5, 1.5, 2.5, 3.5}));
  EXPECT_EQ(elements(a * 2.0), (std::vector<double>{2.0, 4.0, 6.0, 8.0}));
  EXPECT_EQ(elements(-a / 4.0), (std::vector<double>{-0.25, -0.5, -0.75, -1.0}));
  MatD c(2, 2, 0.0);
  c.add(a, b);
  c.sub(c, b);
  // Here c is both the destination and an operand, and it must come back to a exactly.
  EXPECT_TRUE(c == a);
  c.mul(3.0, a);
  EXPECT_TRUE(c != a);
  EXPECT_TRUE(c.approx_equal(a * 3.0, 0.0));
  // c holds 3a, so the largest difference is 12 - 4 = 8: a tolerance just under it fails and 8.0
  // passes.
  EXPECT_FALSE(c.approx_equal(a, 7.9));
  EXPECT_TRUE(c.approx_equal(a, 8.0));
  c.negate(a);
  EXPECT_EQ(elements(c), (std::vector<double>{-1.0, -2.0, -3.0, -4.0}));
  c.div(a, 2.0);
  EXPECT_EQ(elements(c), (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
  c.sub(a, b);
  EXPECT_EQ(elements(c), (std::vector<double>{0.5, 1.5, 2.5, 3.5}));
  c.identity();
  EXPECT_EQ(elements(c), (std::vector<double>{1.0, 0.0, 0.0, 1.0}));
  c.clear();
  EXPECT_EQ(c.sum(), 0.0);

  testing::internal::CaptureStdout();
  MatD d(a);
  d.mul(a, b);  // the matrix product is not provided
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "oops, ... not implemented\n");
  // After printing its notice, the product leaves the destination as it was, a copy of a.
  EXPECT_TRUE(d == a);
}

TEST(MatrixTest, ResampleAndCopyBlock) {
  MatD src(4, 4, 0.0);
  for (uint32_t i = 0; i < 16; ++i) src.ref(i) = i;
  MatD small(2, 2, -1.0);
  // Each target cell reads the source at floor(index * source size / target size). Target (1, 0)
  // reads x = 1 * 4 / 2 = 2, value 2; target (0, 1) reads y = 2, value 8.
  small.resample(src);
  EXPECT_EQ(elements(small), (std::vector<double>{0.0, 2.0, 8.0, 10.0}));  // (0,0) (2,0) (0,2) (2,2)
  MatD big(3, 3, -1.0);
  // Widening 2 columns to 3 maps x = 0, 1, 2 to source columns 0, 0, 1, so every row reads 5, 5,
  // 6.
  big.resample(make<MatD, double>(1, 2, {5.0, 6.0}));
  EXPECT_EQ(elements(big), (std::vector<double>{5.0, 5.0, 6.0, 5.0, 5.0, 6.0, 5.0, 5.0, 6.0}));

  const auto a = make<MatD, double>(2, 2, {1.0, 2.0, 3.0, 4.0});
  MatD block(2, 2, -1.0);
  // The block spans x and y from 1 up to but not including 3. Only (1, 1) lies inside a; cells
  // past its edge become 0.
  block.copy_block(a, 1, 1, 3, 3);
  EXPECT_EQ(elements(block), (std::vector<double>{4.0, 0.0, 0.0, 0.0}));
  MatD strip(1, 3, -1.0);
  // Columns 1 to 3 of row 2 of src, whose values are 2 * 4 + x.
  strip.copy_block(src, 1, 2, 4, 3);
  EXPECT_EQ(elements(strip), (std::vector<double>{9.0, 10.0, 11.0}));
}

TEST(MatrixTest, CrcIsZlibsOverTheRawStorage) {
  // "12345678" as four little-endian 16-bit elements.
  MatU u(2, 2, 0);
  std::memcpy(u.data, "12345678", 8);
  // The crc field holds 0xFFFFFFFF until crc32 runs; crc32 then returns the checksum and also
  // stores it there.
  EXPECT_EQ(u.crc, 0xFFFFFFFFu);
  EXPECT_EQ(u.crc32(), 0x9AE0DAAFu);
  EXPECT_EQ(u.crc, 0x9AE0DAAFu);
  const auto d = make<MatD, double>(1, 3, {1.5, -2.0, 1e300});
  MatD copy(d);
  EXPECT_EQ(copy.crc32(), 0xE061EBF4u);
  // The checksum is zlib's from a zero seed over the 24 raw bytes of the three doubles.
  EXPECT_EQ(copy.crc32(), ::crc32(0, reinterpret_cast<const Bytef*>(d.data), 24));
  MatD empty;
  // A matrix with no storage gets the checksum of no bytes, which zlib gives as 0.
  EXPECT_EQ(empty.crc32(), 0u);
}

TEST(MatrixTest, ResizeAndCopiesKeepTheirOwnSize) {
  MatD m(2, 3, 7.0);
  m.crc32();
  const uint32_t crc = m.crc;
  // Resizing to 4 x 5 with true leaves 20 elements that all read zero, and the stored crc is
  // unchanged.
  m.resize(4, 5, true);
  EXPECT_EQ(m.rows, 4u);
  EXPECT_EQ(m.cols, 5u);
  EXPECT_EQ(m.count, 20u);
  EXPECT_EQ(m.sum(), 0.0);
  EXPECT_EQ(m.crc, crc);
  const MatD copy(m);
  // A copy gets its own storage and starts with the unset crc again, whatever its source held.
  EXPECT_EQ(copy.crc, 0xFFFFFFFFu);
  EXPECT_NE(copy.data, m.data);
  EXPECT_TRUE(copy == m);
  m = m;  // self-assignment changes nothing
  EXPECT_EQ(m.count, 20u);
}

TEST(MatrixTest, ExtendedMatrixStartsZeroAndGivesPlainResults) {
  Rfn_ExtMatrixT<double, double> e(2, 3, 0.0);
  EXPECT_FALSE(e.flag1 || e.flag2);
  EXPECT_EQ(e.value1 + e.value2 + e.value3, 0.0);
  e.ref(1, 1) = 2.0;
  // Arithmetic on the extended matrix returns a plain MatD without the extra fields.
  static_assert(std::is_same_v<decltype(e + e), MatD>);
  static_assert(std::is_same_v<decltype(e * 2.0), MatD>);
  EXPECT_EQ((e + e).get(1, 1), 4.0);
  EXPECT_EQ(e.max(), 2.0);
}

TEST(MatrixTest, OtherLayoutGoesThroughTheVirtualAccessors) {
  const uint32_t rows = 3, cols = 4;
  ColumnMajorMatrix cm(rows, cols);
  MatD plain(rows, cols, 0.0);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < cols; ++x) {
      // Values run from 40 down to -5 (x = 0, y = 2 gives 10 - 15), so min_positive has negative
      // elements to skip.
      const double v = (x + 1) * 10.0 - y * 7.5;
      cm.ref(x, y) = v;
      plain.ref(x, y) = v;
    }
  // The fast path reads the same values as the accessors.
  ASSERT_NE(plain.plain_data(), nullptr);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < cols; ++x) EXPECT_EQ(plain.plain_data()[y * cols + x], plain.get(x, y));

  EXPECT_EQ(cm.sum(), plain.sum());
  EXPECT_EQ(cm.max(), plain.max());
  EXPECT_EQ(cm.min_positive(), plain.min_positive());
  // Equality must agree from either side, whichever operand keeps its storage hidden.
  EXPECT_TRUE(cm == plain);
  EXPECT_TRUE(plain == cm);
  EXPECT_EQ(elements(cm + plain), elements(plain + plain));  // by-value copy reads cm's layout
  EXPECT_EQ(elements(MatD(cm)), elements(plain));
  MatD block(2, 2, 0.0), expected(2, 2, 0.0);
  block.copy_block(cm, 1, 1, 3, 3);
  expected.copy_block(plain, 1, 1, 3, 3);
  EXPECT_TRUE(block == expected);
  MatD resampled(2, 2, 0.0), expected_r(2, 2, 0.0);
  resampled.resample(cm);
  expected_r.resample(plain);
  EXPECT_TRUE(resampled == expected_r);
  cm.mul(2.0);
  // identity must overwrite every cell through ref, so the doubled values leave no trace.
  cm.identity();
  plain.identity();
  EXPECT_TRUE(cm == plain);
  // Assigning through the base reference must write all 12 values into store, where get reads them
  // back.
  static_cast<MatD&>(cm) = make<MatD, double>(rows, cols, std::vector<double>(12, 1.5));
  EXPECT_EQ(cm.get(3, 2), 1.5);
}

TEST(MatrixDeathTest, OperandsOfDifferentSizesAreRefused) {
  // With the threadsafe style, each death check runs in a fresh run of the test binary instead of
  // a fork of the current state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MatD a(2, 2, 1.0);
  const MatD b(2, 3, 1.0);
  const MatD c(3, 2, 1.0);
  // Each case pairs the 2 x 2 matrix a with an operand of another size, and each must end the
  // process with "check failed".
  EXPECT_DEATH(a = b, "check failed");
  EXPECT_DEATH(a.add(b), "check failed");
  EXPECT_DEATH(a.add(a, c), "check failed");
  EXPECT_DEATH((void)(a == b), "check failed");
  // The block from (0, 0) to (3, 2) is 3 x 2, while a is 2 x 2.
  EXPECT_DEATH(a.copy_block(b, 0, 0, 3, 2), "check failed");
}

}  // namespace
