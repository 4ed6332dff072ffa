#pragma once
// The scripted backend of the whole program in a test process: installed on first use and kept,
// because the main window, made once per process, lives as long as the process. Script failures
// fail the running test.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/scripted_backend.h"

inline kit::scripted_backend& program_backend() {
  static kit::scripted_backend backend;
  static const bool installed = [] {
    backend.set_failure_handler([](const std::string& reason) { FAIL() << reason; });
    kit::install_backend(&backend);
    return true;
  }();
  (void)installed;
  return backend;
}

// The transcript lines from line `from` on that begin with `prefix`, without it.
inline std::vector<std::string> with_prefix(const kit::scripted_backend& b, std::size_t from,
                                            const std::string& prefix) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < b.transcript().size(); ++i)
    if (b.transcript()[i].rfind(prefix, 0) == 0) out.push_back(b.transcript()[i].substr(prefix.size()));
  return out;
}
