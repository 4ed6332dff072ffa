/*
 * Tests Rfn_Heightfield on height files whose information text is swapped in by write_with_info.
 * It checks which texts load, that refused files are no longer mapped or open, and the resulting
 * grid, legend and default view. It then checks that set_view keeps the view's size inside the
 * field and that assertion failures abort with file and line text. Standard output is captured
 * around every load.
 */
#include "maps/heightfield.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "maps/terrain_writer.h"
#include "terrain_fixtures.h"

namespace {

// A height file with the given information text in place of the writer's own.
std::string write_with_info(const temp_dir& dir, const std::string& name, std::uint32_t rows, std::uint32_t cols,
                            const std::string& info) {
  // The data size is whole blocks of 64 columns by 32 rows at 4096 bytes each. For example, 500
  // columns and 400 rows give 8 * 13 = 104 blocks.
  const std::uint32_t across = (cols + 63) / 64, down = (rows + 31) / 32;
  const std::string path = dir.file(name);
  EXPECT_TRUE(write_raw_height_file(path, height_file_header_text(0, rows, cols, false) + info,
                                    std::uint64_t{across} * down * 4096));
  return path;
}

// The process still has the file mapped or open.
bool process_holds(const std::string& path) {
  // The canonical path is matched against mappings listed in /proc/self/maps and against open
  // descriptor links in /proc/self/fd.
  const std::string canonical = std::filesystem::canonical(path).string();
  if (read_all("/proc/self/maps").find(canonical) != std::string::npos) return true;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // The error_code overload returns an empty path for a descriptor that is not a readable link,
    // instead of throwing.
    if (std::filesystem::read_symlink(fd.path(), ec).string() == canonical) return true;
  }
  return false;
}

}  // namespace

TEST(Heightfield, ReadsTheInformationText) {
  temp_dir dir;
  struct Case {
    const char* info;
    std::uint32_t rows, cols;
    bool valid;
  } cases[] = {
      {"xlc 1000 ylc 2000 gridsize 25 minimum 10 maximum 290", 400, 500, true},
      {"xlc 1000\r\nylc 2000\tgridsize 25\nminimum 10 maximum 10", 400, 500, true},
      {"XLC 1000 ylc 2000 gridsize 25 minimum 10 maximum 290", 400, 500, false},
      {"xlc 1000 ylc 2000 gridsize 25 minimum -5 maximum 290", 400, 500, false},
      {"xlc 1000 ylc 2000 gridsize 25 minimum 300 maximum 290", 400, 500, false},
      {"xlc 1000 ylc 2000 gridsize 0 minimum 10 maximum 290", 400, 500, false},
      {"xlc 1000 ylc 2000 gridsize -25 minimum 10 maximum 290", 400, 500, false},
      {"xlc 1000 ylc 2000 gridsize 1e307 minimum 10 maximum 290", 400, 500, false},  // far corner beyond doubles
      {"xlc 1e308 ylc 2000 gridsize 1e306 minimum 10 maximum 290", 400, 500, false},
      {"xlc 1000 ylc 2000 gridsize 25 minimum 10", 400, 500, false},
      {"xlc 1000 ylc 2000 gridsize 25 minimum 10 maximum x", 400, 500, false},
      {"xlc 1000 ylc 2000 gridsize 25 minimum 10 maximum 290", 1, 500, false},
      {"xlc 1000 ylc 2000 gridsize 25 minimum 10 maximum 290", 400, 1, false},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string path = write_with_info(dir, "f" + std::to_string(k++) + ".map", c.rows, c.cols, c.info);
    ::testing::internal::CaptureStdout();
    Rfn_Heightfield f(path);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(f.valid, c.valid) << c.info;
    EXPECT_EQ(f.heights != nullptr, c.valid) << c.info;
    // Each accepted file stays held for as long as f lives, and each refused one must be released.
    EXPECT_EQ(process_holds(path), c.valid) << c.info << ": a refused file is released";
  }

  const std::string path =
      write_with_info(dir, "g.map", 400, 500, "xlc 1000 ylc 2000 gridsize 25 minimum 10 maximum 290");
  ::testing::internal::CaptureStdout();
  Rfn_Heightfield f(path);
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(f.valid);
  EXPECT_EQ(f.grid().xmin, 1000);
  EXPECT_EQ(f.grid().ymin, 2000);
  // xmax = 1000 + (500 - 1) * 25 = 13475 and ymax = 2000 + (400 - 1) * 25 = 11975.
  EXPECT_EQ(f.grid().xmax, 13475);
  EXPECT_EQ(f.grid().ymax, 11975);
  EXPECT_EQ(f.grid().dx, 25);
  EXPECT_EQ(f.legend.min, 10);
  EXPECT_EQ(f.legend.items[2].value, 50);
  // A field larger than 300 cells each way starts with a 300 by 300 view.
  EXPECT_EQ((std::array{f.x0, f.y0, f.x1, f.y1}), (std::array{0, 0, 299, 299}));
}

TEST(Heightfield, ViewKeepsItsSizeInsideTheField) {
  temp_dir dir;
  const std::string info = "xlc 0 ylc 0 gridsize 1 minimum 0 maximum 0";
  ::testing::internal::CaptureStdout();
  Rfn_Heightfield big(write_with_info(dir, "big.map", 400, 400, info));
  Rfn_Heightfield small(write_with_info(dir, "small.map", 80, 120, info));
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(big.valid && small.valid);
  // A field smaller than 300 cells is viewed whole.
  EXPECT_EQ((std::array{small.x0, small.y0, small.x1, small.y1}), (std::array{0, 0, 119, 79}));
  struct Case {
    Rfn_Heightfield* f;
    std::array<int, 4> ask, want;
  } cases[] = {
      {&big, {-50, 10, 249, 309}, {0, 10, 299, 309}},
      {&big, {350, 380, 649, 679}, {100, 100, 399, 399}},
      {&big, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {&small, {-10, -10, 599, 599}, {0, 0, 119, 79}},
  };
  // The view is shifted back inside the field while keeping its size, or it is cut to the whole
  // field when the field is smaller.
  for (const Case& c : cases) {
    c.f->set_view(c.ask[0], c.ask[1], c.ask[2], c.ask[3]);
    EXPECT_EQ((std::array{c.f->x0, c.f->y0, c.f->x1, c.f->y1}), c.want);
  }
}

TEST(HeightfieldDeathTest, ProgrammingErrorsAbortWithTheirText) {
  temp_dir dir;
  ::testing::internal::CaptureStdout();
  auto* f = new Rfn_Heightfield(write_with_info(dir, "d.map", 40, 40, "xlc 0 ylc 0 gridsize 1 minimum 0 maximum 0"));
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(f->valid);
  // The check is strict, so equal x0 and x1 also abort.
  EXPECT_DEATH(f->set_view(5, 0, 5, 10), "Assertion failed in file Rfn_Heightfield at line 294: x1>x0");
  EXPECT_DEATH(f->set_view(0, 7, 5, 3), "Assertion failed in file Rfn_Heightfield at line 295: y1>y0");
  // The count is forced to 0 only so that unref trips its check in the child process.
  f->refCount = 0;
  EXPECT_DEATH(f->unref(), "Assertion failed in file Rfn_Heightfield at line 44: refCount!=0");
  // With a count of 1 restored, the heap object made with new is released through unref rather
  // than delete.
  f->refCount = 1;
  f->unref();
}
