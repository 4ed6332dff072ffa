#pragma once
// A scripted window-kit backend installed for one test, whose script mismatches throw
// `script_failure` instead of ending the process.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kit/backend.h"
#include "kit/scripted_backend.h"

struct script_failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ScriptedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_.set_failure_handler([](const std::string& why) { throw script_failure(why); });
    previous_ = kit::install_backend(&backend_);
  }
  void TearDown() override { kit::install_backend(previous_); }

  kit::scripted_backend backend_;
  kit::backend* previous_ = nullptr;
};
