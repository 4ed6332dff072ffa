/*
 * Stores a fixed number of bits in heap words sized by set_counts and then allocate, which every
 * constructor and resize call in that order. Writers touch only bits below the size, so the unused
 * top of the last word stays 0. The whole-word operations depend on that, and the iterator reads
 * the words directly, bit by bit.
 */
#include "maps/bitvector.h"

#include <bit>
#include <cstring>

#include "maps/check.h"

void Rfn_TxBitvector::set_counts(uint32_t n) {
  nbits = n;
  last_word = n == 0 ? 0 : (n - 1) / 32;  // (n + 31) / 32 - 1 without overflow at the top
  // Example: n = 33 gives last_word 1, last_bits 1 and last_mask 1; n = 64 gives last_word 1,
  // last_bits 32 and an all-ones mask.
  last_bits = n % 32 == 0 ? 32 : n % 32;
  last_mask = last_bits == 32 ? 0xFFFFFFFFu : (1u << last_bits) - 1u;
}

void Rfn_TxBitvector::allocate(bool clear) {
  words = new uint32_t[last_word + 1];
  owns = true;
  // Even without clear, the last word is zeroed so that its bits past the size start at 0.
  if (clear)
    std::memset(words, 0, sizeof(uint32_t) * (last_word + 1));
  else
    words[last_word] = 0;
}

Rfn_TxBitvector::Rfn_TxBitvector() : Rfn_TxBitvector(0, true) {}

Rfn_TxBitvector::Rfn_TxBitvector(uint32_t n, bool clear) : words(nullptr), owns(true) {
  set_counts(n);
  allocate(clear);
}

Rfn_TxBitvector::Rfn_TxBitvector(const Rfn_TxBitvector& other)
    : words(nullptr),
      nbits(other.nbits),
      last_word(other.last_word),
      last_bits(other.last_bits),
      last_mask(other.last_mask),
      owns(true) {
  words = new uint32_t[last_word + 1];
  std::memcpy(words, other.words, sizeof(uint32_t) * (last_word + 1));
}

Rfn_TxBitvector::~Rfn_TxBitvector() {
  if (owns) delete[] words;
}

Rfn_TxBitvector& Rfn_TxBitvector::operator=(const Rfn_TxBitvector& other) {
  if (&other == this) return *this;
  // Equal sizes mean equal word counts, so the buffer is reused.
  if (nbits != other.nbits) {
    if (owns) delete[] words;
    words = new uint32_t[other.last_word + 1];
    owns = true;
  }
  nbits = other.nbits;
  last_word = other.last_word;
  last_bits = other.last_bits;
  last_mask = other.last_mask;
  std::memcpy(words, other.words, sizeof(uint32_t) * (last_word + 1));
  return *this;
}

void Rfn_TxBitvector::resize(uint32_t n, bool clear) {
  if (owns) delete[] words;
  // Cleared before allocating, so a throwing new leaves no freed pointer for the destructor.
  words = nullptr;
  set_counts(n);
  allocate(clear);
}

bool Rfn_TxBitvector::test(uint32_t k) const {
  RFN_CHECK(k < nbits);
  // Example: k = 37 reads word 1, bit 5.
  return (words[k / 32] >> (k % 32)) & 1u;
}

void Rfn_TxBitvector::set(uint32_t k) {
  RFN_CHECK(k < nbits);
  words[k / 32] |= 1u << (k % 32);
}

void Rfn_TxBitvector::set_bit(uint32_t k, bool v) {
  RFN_CHECK(k < nbits);
  if (v)
    words[k / 32] |= 1u << (k % 32);
  else
    words[k / 32] &= ~(1u << (k % 32));
}

Rfn_TxBitvector& Rfn_TxBitvector::operator&=(const Rfn_TxBitvector& other) {
  RFN_CHECK(other.nbits == nbits);
  // Whole words suffice: zero tails on both sides give a zero tail in the result.
  for (uint32_t w = 0; w <= last_word; ++w) words[w] &= other.words[w];
  return *this;
}

Rfn_TxBitvector& Rfn_TxBitvector::operator^=(const Rfn_TxBitvector& other) {
  RFN_CHECK(other.nbits == nbits);
  for (uint32_t w = 0; w <= last_word; ++w) words[w] ^= other.words[w];
  return *this;
}

bool Rfn_TxBitvector::is_empty() const {
  for (uint32_t w = 0; w <= last_word; ++w)
    if (words[w] != 0) return false;
  return true;
}

uint32_t Rfn_TxBitvector::count() const {
  uint32_t c = 0;
  // Exact only because the bits past the size are 0.
  for (uint32_t w = 0; w <= last_word; ++w) c += static_cast<uint32_t>(std::popcount(words[w]));
  return c;
}

Rfn_TxBitvector::iterator::iterator(const Rfn_TxBitvector* v)
    : vector(v), current(v->words[0]), bit_in_word(0), next_word(1), index(0) {}

uint32_t Rfn_TxBitvector::iterator::next() {
  // After 32 steps the next word is loaded; index 32 then reads bit 0 of word 1.
  if (++bit_in_word == 32) {
    current = next_word <= vector->last_word ? vector->words[next_word] : 0u;
    ++next_word;
    bit_in_word = 0;
  } else {
    current >>= 1;
  }
  return ++index;
}
