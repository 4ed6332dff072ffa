#pragma once
// Small terrains for tests and benchmarks: a height file and its clutter file written on one
// raster, and a terrain loaded from them.
#include <cstdint>
#include <filesystem>
#include <string>

#include "maps/terrain.h"
#include "maps/terrain_writer.h"

// cols x rows cells of `cell` metres, cell (0, 0) centred at (x0, y0).
inline height_file_layout raster(std::uint32_t cols, std::uint32_t rows, double x0, double y0, double cell) {
  height_file_layout h;
  h.cols = cols;
  h.rows = rows;
  h.xlc = x0;
  h.ylc = y0;
  h.gridsize = cell;
  return h;
}

// Writes the height file `map` and its clutter file (clutter_file_name(map)); true when both
// were written.
inline bool write_terrain_files(const std::string& map, const height_file_layout& h, const height_function& height,
                                const clutter_file_layout& c, const building_mask& building) {
  const bool heights = write_height_file(map, h, height);
  const bool clutter = write_clutter_file(clutter_file_name(map), c, building);
  return heights && clutter;
}

// The same with the clutter on the height file's raster.
inline bool write_terrain_files(const std::string& map, const height_file_layout& h, const height_function& height,
                                const building_mask& building) {
  return write_terrain_files(map, h, height, clutter_layout_of(h), building);
}

// A new terrain (holding its creator's reference) loaded from `map`.
inline Rfn_Terrain* load_terrain(const std::string& map) {
  auto* t = new Rfn_Terrain();
  t->load(map);
  return t;
}

// The building cells of the block city: 3 of every 6 columns, 3 of every 5 rows.
inline bool block_city_building(std::uint32_t c, std::uint32_t r) { return c % 6 >= 3 && r % 5 >= 2; }

// A 40 by 30 terrain of 10 m cells (cell (0, 0) centred at (5, 5)) with blocks of buildings of
// varied height on a slope, written into `folder` and loaded. The clutter covers the first
// clutter_cols columns; the height field holds the blocks' heights in every column.
inline Rfn_Terrain* load_block_city(const std::string& folder, std::uint32_t clutter_cols) {
  std::filesystem::create_directories(folder);
  const std::string map = folder + "/city" + std::to_string(clutter_cols) + ".map";
  write_terrain_files(
      map, raster(40, 30, 5.0, 5.0, 10.0),
      [](std::uint32_t c, std::uint32_t r) {
        return static_cast<std::int16_t>(c / 4 + (block_city_building(c, r) ? 12 + (c * 7 + r * 3) % 15 : 0));
      },
      clutter_layout_of(raster(clutter_cols, 30, 5.0, 5.0, 10.0)), block_city_building);
  return load_terrain(map);
}
