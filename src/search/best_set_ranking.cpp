#include "search/best_set_ranking.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

// Number of members of b that e does not hold: the bits of (e and b) xor b.
uint32_t missing_members(const Rfn_TxBitvector& e, const Rfn_TxBitvector& b) {
  uint32_t missing = 0;
  for (uint32_t w = 0; w <= b.last_word; ++w) missing += std::popcount(b.words[w] & ~e.words[w]);
  return missing;
}

// counts[j]: entries missing at most `allowed` members of b that hold j outside b.
void count_with(std::span<const Rfn_TxBitvector> entries, std::vector<int>& counts, const Rfn_TxBitvector& b,
                uint32_t allowed) {
  std::fill(counts.begin(), counts.end(), 0);
  for (const Rfn_TxBitvector& e : entries) {
    if (missing_members(e, b) > allowed) continue;
    for (uint32_t j = 0; j < b.nbits; ++j)
      if (e.test(j) && !b.test(j)) ++counts[j];
  }
}

// The highest station number with the largest non-zero count, -1 when every count is 0.
int most_counted(const std::vector<int>& counts) {
  int found = -1;
  int largest = 0;
  for (int j = static_cast<int>(counts.size()) - 1; j >= 0; --j) {
    if (counts[j] > largest) {
      largest = counts[j];
      found = j;
    }
  }
  return found;
}

}  // namespace

int pick_next_by_frequency(std::span<const Rfn_TxBitvector> entries, std::vector<int>& counts,
                           const Rfn_TxBitvector& ranked) {
  const uint32_t n = ranked.nbits;
  counts.assign(n, 0);
  for (uint32_t allowed = 0; allowed <= n; ++allowed) {
    count_with(entries, counts, ranked, allowed);
    const int found = most_counted(counts);
    if (found >= 0) return found;
  }
  return -1;
}

int rank_by_frequency(std::span<const Rfn_TxBitvector> entries, std::list<int>& ranking) {
  ranking.clear();
  if (entries.empty()) return 0;
  const int k = static_cast<int>(entries.size());
  const uint32_t n = entries.front().nbits;
  std::vector<int> counts(n, 0);
  int total = 0;
  for (const Rfn_TxBitvector& e : entries) {
    for (uint32_t j = 0; j < n; ++j) {
      if (e.test(j)) {
        ++counts[j];
        ++total;
      }
    }
  }
  const int avg = (total + k - 1) / k;
  const auto used = static_cast<std::size_t>(std::count_if(counts.begin(), counts.end(), [](int c) { return c > 0; }));
  Rfn_TxBitvector ranked(n, true);
  while (ranking.size() < used) {
    const int i = pick_next_by_frequency(entries, counts, ranked);
    if (i < 0) break;
    ranked.set(static_cast<uint32_t>(i));
    ranking.push_back(i);
  }
  return avg;
}
