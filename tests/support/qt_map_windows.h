#pragma once
// Map windows of every kind on the product's Qt backend (offscreen), for the Qt suite that links
// the coverage map's layer: the backend installed, a scratch folder for the height files, and
// every map window released afterwards.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "maps/map_window.h"
#include "support/map_kinds.h"
#include "support/qt_user.h"

class QtMapWindowsTest : public QtBackendTest {
 protected:
  void SetUp() override {
    QtBackendTest::SetUp();
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    release_map_windows();
    std::filesystem::remove_all(folder_);
    QtBackendTest::TearDown();
  }

  // Named by test and process, so that two runs at once never share it.
  const std::string folder_ =
      (std::filesystem::temp_directory_path() /
       ("cellvane-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
        std::to_string(::getpid())))
          .string();
};
