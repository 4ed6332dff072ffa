#pragma once
// The scripted backend of the whole program in a test process: installed on first use and kept,
// because the main window, made once per process, lives as long as the process. Script failures
// fail the running test.
#include <gtest/gtest.h>

#include <string>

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
