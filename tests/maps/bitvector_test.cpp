/*
 * Tests Rfn_TxBitvector's size fields, setting, clearing, testing and counting bits, its word
 * iterator, the & and ^ operators, assignment and resize, and its refusal of bits outside the
 * vector. Every test checks contents through set_bits, which drives the iterator rather than
 * reading words directly. A bug in the iterator therefore shows up in every test, not just one.
 */
#include "maps/bitvector.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Bit numbers that the iterator shows set, walking all n bits.
std::vector<uint32_t> set_bits(const Rfn_TxBitvector& v) {
  std::vector<uint32_t> found;
  Rfn_TxBitvector::iterator it(&v);
  // The iterator is stepped exactly nbits times, and its own index must keep pace with k. Bit 0 of
  // current is taken as the bit at that index.
  for (uint32_t k = 0; k < v.nbits; it.next(), ++k) {
    EXPECT_EQ(it.index, k);
    if (it.current & 1u) found.push_back(it.index);
  }
  return found;
}

// For each expected size, last_word is the word holding bit n-1 and last_bits is how many bits it
// uses, with 32 for n = 0. last_mask keeps those low bits; for example, 70 = 2 * 32 + 6 gives word
// 2, 6 bits and mask 0x3F.
TEST(BitvectorTest, SizesGiveTheirWordsAndLastWordMask) {
  const struct {
    uint32_t n, last_word, last_bits, last_mask;
  } cases[] = {
      {0, 0, 32, 0xFFFFFFFFu}, {1, 0, 1, 1u},   {31, 0, 31, 0x7FFFFFFFu},
      {32, 0, 32, 0xFFFFFFFFu}, {33, 1, 1, 1u}, {70, 2, 6, 0x3Fu},
  };
  for (const auto& c : cases) {
    // Size fields must not depend on clearing; a vector built without clearing is checked only for
    // these fields.
    for (bool clear : {true, false}) {
      Rfn_TxBitvector v(c.n, clear);
      EXPECT_EQ(v.nbits, c.n);
      EXPECT_EQ(v.last_word, c.last_word) << c.n;
      EXPECT_EQ(v.last_bits, c.last_bits) << c.n;
      EXPECT_EQ(v.last_mask, c.last_mask) << c.n;
      if (!clear) continue;
      EXPECT_TRUE(v.is_empty());
      EXPECT_EQ(v.count(), 0u);
      // Every bit set, seen by test, count and the iterator; the unused bits stay 0.
      std::vector<uint32_t> all;
      for (uint32_t k = 0; k < c.n; ++k) {
        v.set(k);
        all.push_back(k);
      }
      EXPECT_EQ(v.count(), c.n);
      // With every valid bit set, the bits above last_mask in the last word must still be 0.
      EXPECT_EQ(v.words[v.last_word] & ~v.last_mask, 0u);
      EXPECT_EQ(set_bits(v), all);
      EXPECT_EQ(v.is_empty(), c.n == 0);
    }
  }
}

TEST(BitvectorTest, BitsAcrossWordBoundaries) {
  Rfn_TxBitvector v(70, true);
  for (uint32_t k : {0u, 31u, 32u, 69u}) v.set(k);
  EXPECT_EQ(v.count(), 4u);
  EXPECT_EQ(set_bits(v), (std::vector<uint32_t>{0, 31, 32, 69}));
  EXPECT_TRUE(v.test(31));
  EXPECT_FALSE(v.test(30));
  v.set_bit(31, false);
  EXPECT_EQ(set_bits(v), (std::vector<uint32_t>{0, 32, 69}));
  v.set_bit(5, true);
  EXPECT_EQ(set_bits(v), (std::vector<uint32_t>{0, 5, 32, 69}));

  // The iterator may be stepped past the last bit without reading beyond the words.
  Rfn_TxBitvector::iterator it(&v);
  // 200 steps run far past the 70 bits held in three words.
  for (int i = 0; i < 200; ++i) it.next();
  EXPECT_EQ(it.current, 0u);
}

// {1, 33, 39} ^ {1, 2, 39} = {2, 33} and & gives {1, 39}; x is copied before a changes, so the
// copy must not share a's words.
TEST(BitvectorTest, AndAndExclusiveOr) {
  Rfn_TxBitvector a(40, true), b(40, true);
  for (uint32_t k : {1u, 33u, 39u}) a.set(k);
  for (uint32_t k : {1u, 2u, 39u}) b.set(k);
  Rfn_TxBitvector x(a);
  x ^= b;
  EXPECT_EQ(set_bits(x), (std::vector<uint32_t>{2, 33}));
  a &= b;
  EXPECT_EQ(set_bits(a), (std::vector<uint32_t>{1, 39}));
  // XOR with itself clears every bit.
  a ^= a;
  EXPECT_TRUE(a.is_empty());
}

TEST(BitvectorTest, AssignmentCopiesExactly) {
  Rfn_TxBitvector hundred(100, true);
  for (uint32_t k : {0u, 64u, 99u}) hundred.set(k);
  Rfn_TxBitvector entry;  // a fresh history entry
  entry = hundred;
  EXPECT_EQ(entry.nbits, 100u);
  // 99 / 32 = 3, so 100 bits use four words.
  EXPECT_EQ(entry.last_word, 3u);
  EXPECT_EQ(set_bits(entry), (std::vector<uint32_t>{0, 64, 99}));
  EXPECT_NE(entry.words, hundred.words);

  Rfn_TxBitvector forty(40, true);
  forty.set(39);
  entry = forty;
  EXPECT_EQ(entry.nbits, 40u);
  EXPECT_EQ(entry.last_word, 1u);
  // 40 bits leave 8 bits in word 1, so the mask is 0xFF even though entry held 100 bits before.
  EXPECT_EQ(entry.last_mask, 0xFFu);
  EXPECT_EQ(set_bits(entry), (std::vector<uint32_t>{39}));
  // Self-assignment must keep the one set bit.
  entry = entry;
  EXPECT_EQ(entry.count(), 1u);

  entry.resize(0, false);
  EXPECT_EQ(entry.nbits, 0u);
  // A size of 0 still leaves a first word, which reads 0, and last_bits of 32.
  EXPECT_EQ(entry.words[0], 0u);
  EXPECT_EQ(entry.last_bits, 32u);
}

TEST(BitvectorTest, DefaultVectorIsEmpty) {
  const Rfn_TxBitvector empty;
  EXPECT_EQ(empty.nbits, 0u);
  EXPECT_EQ(empty.count(), 0u);
  EXPECT_TRUE(empty.is_empty());
  EXPECT_TRUE(set_bits(empty).empty());
  Rfn_TxBitvector copy(empty);
  EXPECT_TRUE(copy.is_empty());
  Rfn_TxBitvector filled(10, true);
  filled.set(3);
  filled = empty;
  EXPECT_EQ(filled.nbits, 0u);
  EXPECT_EQ(filled.count(), 0u);
  std::vector<Rfn_TxBitvector> history(3);
  history[1] = Rfn_TxBitvector(5, true);
  // The element pushed back comes from the vector itself, which may reallocate while copying.
  history.push_back(history[1]);
  EXPECT_EQ(history[3].nbits, 5u);
}

TEST(BitvectorDeathTest, BitsOutsideTheVectorAreRefused) {
  // The threadsafe style reruns the test in a child process before the expected abort.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Rfn_TxBitvector v(33, true);
  EXPECT_DEATH(v.set(33), "check failed");
  Rfn_TxBitvector w(40, true);
  // Operands of different sizes (33 and 40 bits) are refused like out-of-range bits.
  EXPECT_DEATH(v &= w, "check failed");
}

}  // namespace
