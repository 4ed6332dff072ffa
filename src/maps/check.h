#pragma once
// Always-on check of a caller's obligation (a programming error, never an input error): prints
// the failed condition and aborts, also in builds without assertions.
#include <cstdio>
#include <cstdlib>

#define RFN_CHECK(cond)                                                                  \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);      \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)
