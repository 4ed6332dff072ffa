#pragma once
// One small map of every kind that has a map window (terrain heights, building clutter, path-loss
// coverage), shown in full in its window, for tests that take the same steps on every kind. Only
// for suites that link the propagation layer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "kit/window.h"
#include "maps/clutter.h"
#include "maps/heightfield.h"
#include "maps/map_window.h"
#include "propagation/coverage.h"
#include "support/terrain_files.h"

// The terrain and the clutter share a raster of 30 by 20 cells of 25 m, cell (0, 0) centred at
// (1000, 2000): heights 10 c + r [m], buildings from column 15 on. The coverage map has 12 by 8
// cells with the loss 60 + 10 c + 0.5 r [dB]. Each spreads over several legend colours.
inline height_file_layout map_kinds_raster() { return raster(30, 20, 1000, 2000, 25); }

// Shows a new map of the kind in its window, which then holds the only reference to it; returns
// the window, or null when the map could not be made. Height files go into `folder`.
using map_kind_show = kit::window* (*)(const std::string& folder);

inline kit::window* show_terrain_map(const std::string& folder) {
  const std::string path = folder + "/kinds.map";
  if (!write_height_file(path, map_kinds_raster(),
                         [](std::uint32_t c, std::uint32_t r) { return static_cast<std::int16_t>(10 * c + r); }))
    return nullptr;
  auto* field = new Rfn_Heightfield(path);
  if (!field->valid) {
    delete field;
    return nullptr;
  }
  field->show(nullptr, true, 0, 0, 0, 0);
  field->unref();
  return terrain_map_window().map_window;
}

inline kit::window* show_clutter_map(const std::string&) {
  std::istringstream in(clutter_file_text(clutter_layout_of(map_kinds_raster()),
                                          [](std::uint32_t c, std::uint32_t) { return c >= 15; }));
  auto* clutter = new Rfn_Clutter(in);
  if (!clutter->valid) {
    delete clutter;
    return nullptr;
  }
  clutter->show(nullptr, true, 0, 0, 0, 0);
  clutter->unref();
  return clutter_map_window().map_window;
}

inline kit::window* show_coverage_map(const std::string&) {
  auto* map = new Rfn_Coverage(Rfn_Grid(12, 8, 0.0, 0.0, 1.0, 1.0, 1.0));
  for (std::uint32_t r = 0; r < 8; ++r)
    for (std::uint32_t c = 0; c < 12; ++c) map->values.ref(c, r) = 60.0 + 10.0 * c + 0.5 * r;
  map->show(nullptr, true, 0, 0, 0, 0);
  map->unref();
  return coverage_map_window().map_window;
}

// Every kind, named, for tests that take the same steps on each.
struct map_kind {
  const char* kind;
  map_kind_show show;
};
inline constexpr map_kind every_map_kind[] = {
    {"terrain", show_terrain_map}, {"clutter", show_clutter_map}, {"coverage", show_coverage_map}};

// A fixture on the given backend fixture for tests of the map windows: a scratch folder for the
// height files, and every map window released afterwards.
template <class BackendTest>
class MapWindowsOn : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    release_map_windows();
    std::filesystem::remove_all(folder_);
    BackendTest::TearDown();
  }

  // Named by test and process, so that two runs at once never share it.
  const std::string folder_ =
      (std::filesystem::temp_directory_path() /
       ("cellvane-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
        std::to_string(::getpid())))
          .string();
};
