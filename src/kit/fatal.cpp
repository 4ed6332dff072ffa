/*
 * Prints the text to standard error, flushes it, then aborts.
 */
#include "kit/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace kit {

void fatal_error(const std::string& text) {
  std::fprintf(stderr, "kit fatal error: %s\n", text.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace kit
