#pragma once
// A fixed-size set of bits kept in 32-bit words: bit k is bit (k mod 32), counted from the least
// significant bit, of word k / 32. Used for sets of base stations and for the building flags of
// the cells along a line. Bits of the last word beyond the size stay 0.
#include <cstdint>

class Rfn_TxBitvector {
 public:
  uint32_t* words;     // last_word + 1 words
  uint32_t nbits;      // number of bits n
  uint32_t last_word;  // (n + 31) / 32 - 1, 0 when n is 0
  uint32_t last_bits;  // bits in use in the last word, 1..32 (32 also when n is 0)
  uint32_t last_mask;  // mask of the bits in use in the last word
  bool owns;           // words are freed with the vector

  // An empty vector of no bits (one zero word), ready to receive bits by assignment.
  Rfn_TxBitvector();
  // n bits; all words zeroed when clear is true, otherwise only the last one.
  Rfn_TxBitvector(uint32_t n, bool clear);
  Rfn_TxBitvector(const Rfn_TxBitvector& other);
  ~Rfn_TxBitvector();
  // An exact copy of other (same size and bits).
  Rfn_TxBitvector& operator=(const Rfn_TxBitvector& other);

  // New size n; the old bits are lost; zeroed as the size constructor does.
  void resize(uint32_t n, bool clear);

  // Bit access; k must be below the size.
  bool test(uint32_t k) const;
  void set(uint32_t k);
  void set_bit(uint32_t k, bool v);

  // Word-by-word and / exclusive or with a vector of the same size.
  Rfn_TxBitvector& operator&=(const Rfn_TxBitvector& other);
  Rfn_TxBitvector& operator^=(const Rfn_TxBitvector& other);

  bool is_empty() const;
  uint32_t count() const;  // number of 1 bits

  // A walk over the bits from bit 0; the current bit is current & 1.
  class iterator {
   public:
    const Rfn_TxBitvector* vector;
    uint32_t current;      // current word, shifted so that bit 0 is the current bit
    uint32_t bit_in_word;  // 0..31
    uint32_t next_word;    // index of the word to load next
    uint32_t index;        // number of the current bit

    explicit iterator(const Rfn_TxBitvector* v);
    // Advances one bit and returns the new bit number; past the last word the bits read 0.
    uint32_t next();
  };

 private:
  void set_counts(uint32_t n);
  void allocate(bool clear);
};
