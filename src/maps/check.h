#pragma once
// Always-on check of a caller's obligation (a programming error, never an input error): reports
// the failed condition through the kit's fatal-error handler, which aborts, also in builds
// without assertions.
#include <string>

#include "kit/fatal.h"

[[noreturn]] inline void rfn_check_failed(const char* file, int line, const char* condition) {
  kit::fatal_error(std::string(file) + ":" + std::to_string(line) + ": check failed: " + condition);
}

#define RFN_CHECK(cond)                                           \
  do {                                                            \
    if (!(cond)) rfn_check_failed(__FILE__, __LINE__, #cond);     \
  } while (0)
