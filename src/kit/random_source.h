#pragma once
// A source of uniform random numbers. Every source is seeded differently (clock, a process-wide
// counter and the system's random device), so two sources never produce equal streams;
// tests seed a source explicitly to get a reproducible stream.
#include <cstdint>
#include <random>

namespace kit {

class random_source {
 public:
  random_source();                                   // distinct seed per instance
  explicit random_source(std::uint64_t seed) : engine_(seed) {}

  void set_seed(std::uint64_t seed) { engine_.seed(seed); }

  // A double uniformly drawn from [0, 1).
  double next_double() { return std::generate_canonical<double, 53>(engine_); }
  // An integer uniformly drawn from [low, high]; low when high < low.
  int next_int(int low, int high);

  random_source& operator>>(double& x) {
    x = next_double();
    return *this;
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace kit
