#pragma once
// The memory figure the program sees, given by a test for the scope of one object.
#include <cstdint>
#include <optional>

#include "kit/memory.h"

class injected_available_memory {
 public:
  explicit injected_available_memory(std::uint64_t bytes) : before_(kit::set_available_memory(bytes)) {}
  ~injected_available_memory() { kit::set_available_memory(before_); }
  injected_available_memory(const injected_available_memory&) = delete;
  injected_available_memory& operator=(const injected_available_memory&) = delete;

 private:
  std::optional<std::uint64_t> before_;
};
