/*
 * Seeds each random_source from a clock reading, a random_device value read once per process and a
 * shared counter, so two sources made in the same clock tick still differ; next_int draws
 * uniformly from a closed range.
 */
#include "kit/random_source.h"

#include <atomic>
#include <chrono>

namespace kit {

namespace {
std::uint64_t distinct_seed() {
  // Atomic, so sources built on several threads each take their own count.
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t device = [] {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  }();
  const auto now = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  // splitmix64 of the combination: neighbouring counters give unrelated seeds.
  std::uint64_t z = now ^ device ^ (0x9E3779B97F4A7C15ull * (++counter));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
}  // namespace

random_source::random_source() : engine_(distinct_seed()) {}

int random_source::next_int(int low, int high) {
  // An empty or reversed range, such as next_int(5, 3), returns low (here 5) rather than building
  // a distribution with low above high.
  if (high <= low) return low;
  std::uniform_int_distribution<int> dist(low, high);
  return dist(engine_);
}

}  // namespace kit
