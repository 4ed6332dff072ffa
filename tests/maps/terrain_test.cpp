/*
 * Tests Rfn_Terrain, which pairs a height file with the clutter file named after it, finds the
 * clutter's cell offset over the heights, and answers height, outdoor and line-profile queries.
 * Each test writes its files into a temporary directory from generating functions for heights and
 * buildings. It loads them with the format line's output captured and checks results against those
 * functions. recording_services gathers the messages shown to the user during a case. Failing
 * loads run over a terrain already loaded, and one case writes new files under names that a reader
 * holds mapped.
 */
#include "maps/terrain.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kit/services.h"
#include "maps/bitvector.h"
#include "maps/clutter.h"
#include "maps/heightfield.h"
#include "maps/terrain_writer.h"
#include "support/available_memory.h"
#include "support/recording_services.h"
#include "terrain_fixtures.h"

namespace {

// Heights rise from 100 by 3 per column and 2 per row, at most 325 on the 50 x 40 grid, so every
// cell's expected height is known.
std::int16_t hill(std::uint32_t x, std::uint32_t y) { return static_cast<std::int16_t>(100 + 3 * x + 2 * y); }
// Buildings form alternating blocks 3 columns wide and 4 rows tall.
bool blocks(std::uint32_t x, std::uint32_t y) { return (x / 3 + y / 4) % 2 == 1; }

struct pair_layout {
  height_file_layout heights;
  clutter_file_layout clutter;
};

pair_layout standard_pair() {
  pair_layout p;
  p.heights.rows = 40;
  p.heights.cols = 50;
  p.heights.xlc = 1000;
  p.heights.ylc = 2000;
  p.heights.gridsize = 25;
  // The clutter is 4 cells larger each way and starts two 25-unit cells lower on both axes, so
  // height cell (0, 0) is clutter cell (2, 2).
  p.clutter.rows = 44;
  p.clutter.cols = 54;
  p.clutter.x0 = 950;
  p.clutter.y0 = 1950;
  p.clutter.cellsize = 25;
  return p;
}

// Returns the height file's path, the name load takes; the clutter file is found from it.
std::string write_pair(const temp_dir& dir, const std::string& stem, const pair_layout& p, bool with_clutter = true) {
  const std::string map = dir.file(stem + ".map");
  EXPECT_TRUE(write_height_file(map, p.heights, hill));
  if (with_clutter) {
    EXPECT_TRUE(write_clutter_file(dir.file(stem + ".urb"), p.clutter, blocks));
  }
  return map;
}

// Loads a terrain quietly (the height file's format line goes to the standard output).
void load_quietly(Rfn_Terrain& t, const std::string& map) {
  ::testing::internal::CaptureStdout();
  t.load(map);
  ::testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Terrain, ClutterFileNameChangesOnlyTheFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"terrain.map", "terrain.urb"},
      {"dem.map.map", "dem.urb.map"},
      {"/data/maps.map/city.map", "/data/maps.map/city.urb"},
      {"/data/maps.map/city", "/data/maps.map/city"},
      {"city", "city"},
  };
  // Only a ".map" in the file name turns into ".urb", and only the first one there: "dem.map.map"
  // becomes "dem.urb.map". A ".map" in a directory name, or a name without one, stays as it is.
  for (const auto& [in, out] : cases) EXPECT_EQ(clutter_file_name(in), out) << in;
}

TEST(Terrain, LoadPairsTheMapsAndFindsTheirOffset) {
  temp_dir dir;
  recording_services services;
  Rfn_Terrain t;
  load_quietly(t, write_pair(dir, "city", standard_pair()));
  ASSERT_TRUE(t.loaded());
  EXPECT_TRUE(services.messages.empty());
  // offx = (1000 - 950) / 25 = 2, and offy likewise.
  EXPECT_EQ(t.offx, 2);
  EXPECT_EQ(t.offy, 2);
  EXPECT_EQ(t.overlap.nx, 50u);
  EXPECT_EQ(t.overlap.ny, 40u);
  EXPECT_EQ(t.is_outdoor(0, 0), !blocks(2, 2));
  EXPECT_EQ(t.height(49, 39), hill(49, 39));

  // Points on the overlap's outer edge are on the terrain; beyond it they are not.
  const double left = 1000 - 12.5, right = 1000 + 49 * 25 + 12.5;
  EXPECT_TRUE(t.contains({left, 2000}));
  EXPECT_TRUE(t.contains({right, 2000 + 39 * 25 + 12.5}));
  EXPECT_FALSE(t.contains({left - 0.001, 2000}));
  EXPECT_FALSE(t.contains({right + 0.001, 2000}));

  // A point off the clutter counts as its nearest edge cell.
  EXPECT_EQ(t.is_outdoor(kit::point{0, 0}), !blocks(0, 0));
  // Points are clamped to the clutter: (0, 0) lies below and left of it and reads cell (0, 0); the
  // far point reads the last cell, (53, 43).
  EXPECT_EQ(t.is_outdoor(kit::point{1e6, 1e6}), !blocks(53, 43));

  // A clutter half a cell away: the offset is truncated toward zero.
  pair_layout half = standard_pair();
  // (1000 - 1012.5) / 25 = -0.5, truncated toward zero to 0.
  half.clutter.x0 = 1012.5;
  half.clutter.y0 = 2000;
  Rfn_Terrain h;
  load_quietly(h, write_pair(dir, "half", half));
  ASSERT_TRUE(h.loaded());
  EXPECT_EQ(h.offx, 0);
  EXPECT_EQ(h.offy, 0);
}

TEST(Terrain, FailedLoadsTellTheUserInOrderAndKeepNoMaps) {
  temp_dir dir;
  const std::string overlap = "Terrain and clutter do not overlap.";
  const std::string spacing = "Terrain and clutter differ in grid spacing.";

  pair_layout other_spacing = standard_pair();
  other_spacing.clutter.cellsize = 20;
  pair_layout apart = standard_pair();
  apart.clutter.x0 = 1e6;

  write_pair(dir, "badclutter", standard_pair());
  // Replaces the clutter file with one that stops after its origin and cell size, before any
  // raster.
  write_text(dir.file("badclutter.urb"), "# run length coded urban cluttering, Teluvia building clutter v1.0 \n0 0 25\n");
  write_pair(dir, "badheights", standard_pair());
  write_text(dir.file("badheights.map"), "not a height file");

  struct Case {
    const char* what;
    std::string map;
    std::vector<std::string> messages;
  } cases[] = {
      {"clutter file missing", write_pair(dir, "alone", standard_pair(), false), {overlap}},
      {"clutter file invalid", dir.file("badclutter.map"), {overlap}},
      {"spacings differ", write_pair(dir, "spacing", other_spacing), {spacing, overlap}},
      {"rasters apart", write_pair(dir, "apart", apart), {overlap}},
      {"height file invalid", dir.file("badheights.map"), {}},
      {"height file missing", dir.file("nothing.map"), {}},
  };
  for (const Case& c : cases) {
    recording_services services;
    Rfn_Terrain t;
    // Every case first loads a good pair into the same terrain, so the null checks show that a
    // failed load also drops the maps held before.
    load_quietly(t, write_pair(dir, "good", standard_pair()));
    ASSERT_TRUE(t.loaded());
    load_quietly(t, c.map);
    EXPECT_EQ(services.messages, c.messages) << c.what;
    EXPECT_EQ(t.heightfield, nullptr) << c.what;
    EXPECT_EQ(t.clutter, nullptr) << c.what;
  }
}

// Another program holds the old files mapped while new ones are written under the same names: it
// keeps reading the old bytes to the last one (a file cut short under a mapping ends its reader
// with SIGBUS), and the new files load.
TEST(Terrain, WritersReplaceAFileThatAReaderHoldsMapped) {
  temp_dir dir;
  const pair_layout old_pair = standard_pair();
  struct Case {
    const char* what;
    std::uint32_t cols;  // of the new pair: fewer cut a file written in place short
    std::uint32_t rows;
  } cases[] = {{"smaller", 20, 16}, {"same size", 50, 40}};
  for (const Case& c : cases) {
    const std::string map = write_pair(dir, "city", old_pair);
    const std::string urb = clutter_file_name(map);
    // The reader: private copies of the old bytes and read-only mappings of both files.
    struct mapped_file {
      std::string bytes;
      // MAP_FAILED marks a view not yet mapped.
      void* view = MAP_FAILED;
    } held[2];
    const std::string* paths[2] = {&map, &urb};
    for (int k = 0; k < 2; ++k) {
      held[k].bytes = read_all(*paths[k]);
      const int fd = ::open(paths[k]->c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      // The mapping stays valid after its descriptor is closed; its length is the old file's size.
      held[k].view = ::mmap(nullptr, held[k].bytes.size(), PROT_READ, MAP_SHARED, fd, 0);
      ::close(fd);
      ASSERT_NE(held[k].view, MAP_FAILED);
    }

    pair_layout new_pair = old_pair;
    new_pair.heights.cols = new_pair.clutter.cols = c.cols;
    new_pair.heights.rows = new_pair.clutter.rows = c.rows;
    // The new clutter starts at the heights' corner, so the offset is zero and clutter cell (x, y)
    // is height cell (x, y).
    new_pair.clutter.x0 = new_pair.heights.xlc;
    new_pair.clutter.y0 = new_pair.heights.ylc;
    ASSERT_TRUE(write_height_file(map, new_pair.heights, [](std::uint32_t x, std::uint32_t y) {
      return static_cast<std::int16_t>(7 + x + y);
    }));
    ASSERT_TRUE(write_clutter_file(urb, new_pair.clutter, [](std::uint32_t x, std::uint32_t) { return x % 2 == 0; }));

    // Reading the whole mapping in a child process: a file cut short kills the child, not the test.
    for (int k = 0; k < 2; ++k) {
      // The child compares the mapping with the private copy. It exits with 0 if they match and 1
      // if bytes changed, and a shortened file ends it with a signal instead.
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const bool same = std::memcmp(held[k].view, held[k].bytes.data(), held[k].bytes.size()) == 0;
        ::_exit(same ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << c.what << ", " << *paths[k] << ": " << (WIFSIGNALED(status) ? "killed by a signal" : "other bytes");
      ::munmap(held[k].view, held[k].bytes.size());
    }

    recording_services services;
    Rfn_Terrain t;
    load_quietly(t, map);
    ASSERT_TRUE(t.loaded()) << c.what;
    EXPECT_TRUE(services.messages.empty()) << c.what;
    EXPECT_EQ(t.overlap.nx, c.cols) << c.what;
    EXPECT_EQ(t.height(c.cols - 1, c.rows - 1), 7 + c.cols - 1 + c.rows - 1) << c.what;
    // The new clutter has buildings on even columns, so column 1 is outdoor and column 2 is not.
    EXPECT_EQ(t.is_outdoor(1, 0), true) << c.what;
    EXPECT_EQ(t.is_outdoor(2, 0), false) << c.what;
  }
}

TEST(Terrain, CellCopiesBeyondTheAvailableMemoryFailTheLoadSilently) {
  // 50 x 40 cells: the copies take 3 bytes per cell, 6000 bytes.
  temp_dir dir;
  const std::string map = write_pair(dir, "good", standard_pair());
  EXPECT_EQ(Rfn_Terrain::copy_bytes(50, 40), 6000u);
  // The limit is inclusive: 5999 bytes fail the load, exactly 6000 pass, and neither shows the
  // user a message.
  for (const std::uint64_t available : {5999u, 6000u}) {
    recording_services services;
    injected_available_memory memory(available);
    Rfn_Terrain t;
    load_quietly(t, map);
    const bool fits = available >= 6000;
    EXPECT_EQ(t.loaded(), fits) << available;
    EXPECT_EQ(t.cells_decoded(), fits) << available;
    EXPECT_EQ(t.height_cells().size(), fits ? 2000u : 0u) << available;
    EXPECT_TRUE(services.messages.empty()) << available;
  }
}

TEST(Terrain, ProfilesFollowTheLineOfCells) {
  temp_dir dir;
  Rfn_Terrain t;
  load_quietly(t, write_pair(dir, "city", standard_pair()));
  ASSERT_TRUE(t.loaded());

  std::int32_t n = 0;
  std::vector<double> h;
  std::vector<std::int32_t> xs, ys;
  // From (3, 4) to (10, 6) the line takes one cell per column, 8 in all, with y rounded from 4 +
  // 2k / 7; for k = 2 that is 4.57, so 5.
  ASSERT_TRUE(t.height_profile_cells(3, 4, 10, 6, n, h, xs, ys));
  ASSERT_EQ(n, 8);
  const std::int32_t want_y[] = {4, 4, 5, 5, 5, 5, 6, 6};
  Rfn_TxBitvector bits;
  ASSERT_TRUE(t.clutter_profile(3, 4, 10, 6, bits));
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(xs[k], 3 + k);
    EXPECT_EQ(ys[k], want_y[k]) << k;
    EXPECT_EQ(h[k], hill(3 + k, want_y[k])) << k;
    // Clutter bits come from two cells further on in each direction, by the offset.
    EXPECT_EQ(bits.test(k), blocks(3 + k + 2, want_y[k] + 2)) << k;
  }

  // End cells off the height field are refused.
  Rfn_Profile p;
  // i = -1, x = 50 and y = 40 each lie just off the 50 x 40 height field; a refusal also sets n to
  // 0.
  EXPECT_FALSE(t.height_profile(-1, 0, 5, 5, n, h));
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(t.profile(0, 0, 50, 5, p));
  EXPECT_FALSE(t.clutter_profile(0, 40, 0, 0, bits));
}

TEST(Terrain, FastProfileEqualsThePlainWalksOnRandomLines) {
  temp_dir dir;
  // The clutter covers only part of the height field, so some cells of the lines lie off it.
  pair_layout p = standard_pair();
  p.clutter.rows = 30;
  p.clutter.cols = 35;
  p.clutter.x0 = 1100;
  p.clutter.y0 = 2050;
  Rfn_Terrain t;
  load_quietly(t, write_pair(dir, "part", p));
  ASSERT_TRUE(t.loaded());
  // offx = (1000 - 1100) / 25 = -4 and offy = (2000 - 2050) / 25 = -2, so the clutter covers
  // height columns 4 to 38 and rows 2 to 31.
  EXPECT_EQ(t.offx, -4);
  EXPECT_EQ(t.offy, -2);

  // A fixed seed makes the 500 lines the same on every run.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> col(0, 49), row(0, 39);
  Rfn_Profile fast, lean;
  fast.reserve(t.profile_capacity());
  // The lean profile skips cell coordinates but must still give the same heights and building
  // flags.
  lean.with_cells = false;
  std::vector<double> h;
  std::vector<std::int32_t> xs, ys;
  Rfn_TxBitvector bits;
  for (int line = 0; line < 500; ++line) {
    const int i0 = col(rng), j0 = row(rng), i1 = col(rng), j1 = row(rng);
    std::int32_t n = 0;
    ASSERT_TRUE(t.height_profile_cells(i0, j0, i1, j1, n, h, xs, ys));
    ASSERT_TRUE(t.clutter_profile(i0, j0, i1, j1, bits));
    ASSERT_TRUE(t.profile(i0, j0, i1, j1, fast));
    ASSERT_TRUE(t.profile(i0, j0, i1, j1, lean));
    ASSERT_EQ(fast.n, n);
    ASSERT_EQ(lean.n, n);
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(fast.heights[k], h[k]);
      ASSERT_EQ(lean.heights[k], h[k]);
      ASSERT_EQ(lean.building[k], fast.building[k]);
      ASSERT_EQ(fast.xs[k], xs[k]);
      ASSERT_EQ(fast.ys[k], ys[k]);
      ASSERT_EQ(fast.building[k] != 0, bits.test(k));
      // Cells off the clutter must read as outdoor, the same as is_outdoor says.
      ASSERT_EQ(fast.building[k] != 0, !t.is_outdoor(xs[k], ys[k]));
    }
  }
  // The decoded heights and flags of every cell, including those off the clutter.
  ASSERT_EQ(t.building_cells().size(), 50u * 40u);
  ASSERT_EQ(t.height_cells().size(), 50u * 40u);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) {
      // Both arrays are row by row, 50 cells wide, and cover cells off the clutter too.
      ASSERT_EQ(t.building_cells()[y * 50 + x] != 0, !t.is_outdoor(x, y)) << x << " " << y;
      ASSERT_EQ(t.height_cells()[y * 50 + x], t.height(x, y)) << x << " " << y;
    }
}
