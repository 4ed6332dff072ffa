/*
 * Builds a string from a printf format in two passes: the first measures the length, the second
 * writes into a string of exactly that size.
 */
#include "kit/format.h"

#include <cstdarg>
#include <cstdio>

namespace kit {

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // The measuring pass uses up its argument list, so it gets a copy and the second pass keeps the
  // original.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<std::size_t>(n));
    // size() + 1 lets the terminating null land in the slot std::string keeps past its last
    // character.
    std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  }
  va_end(args);
  return out;
}

}  // namespace kit
