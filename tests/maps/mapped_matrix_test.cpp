/*
 * Checks the memory-mapped height matrix against files written by the terrain writer and against
 * files it must refuse. A good file is opened and its header parsed. Heights are then read through
 * the tile layout, both with the matrix's own accessors and through its Rfn_MatrixT base, whose
 * scans and linear indexing reach the tiles too. The constructor prints the header's line-end
 * style and registers the file as mapped until the matrix is destroyed. A refused file leaves the
 * matrix unmapped, with no handle or view, and the file unchanged.
 */
#include "maps/mapped_matrix.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>

#include "kit/mapped_files.h"
#include "maps/terrain_writer.h"
#include "terrain_fixtures.h"

namespace {

// x * 100 + y - 500 gives each cell a distinct value, some of them negative, and grows with both x
// and y. So the maximum is at the last cell and the minimum at the first.
std::int16_t sample_height(std::uint32_t x, std::uint32_t y) { return static_cast<std::int16_t>(x * 100 + y - 500); }

// Writes a height file of the given size with xlc 1000, ylc 2000 and gridsize 25, using
// sample_height for every cell.
std::string write_sample(const temp_dir& dir, const std::string& name, std::uint32_t rows, std::uint32_t cols,
                         bool crlf) {
  height_file_layout layout;
  layout.rows = rows;
  layout.cols = cols;
  layout.xlc = 1000;
  layout.ylc = 2000;
  layout.gridsize = 25;
  layout.crlf = crlf;
  const std::string path = dir.file(name);
  EXPECT_TRUE(write_height_file(path, layout, sample_height));
  return path;
}

}  // namespace

TEST(MappedMatrix, ReadsHeightsThroughTheTileLayout) {
  temp_dir dir;
  const std::string path = write_sample(dir, "t.map", 100, 130, false);
  ::testing::internal::CaptureStdout();
  Rfn_MappedMatrixT<short, double> m(path.c_str());
  // The constructor reports an LF header as Unix format on standard output.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Unix format\n");
  ASSERT_TRUE(m.mapped);
  EXPECT_EQ(m.rows, 100u);
  EXPECT_EQ(m.cols, 130u);
  EXPECT_EQ(m.count, 13000u);
  EXPECT_EQ(m.tiles_across, 3u);
  EXPECT_EQ(m.tiles_down, 4u);
  EXPECT_EQ(m.file_size, 53248u);
  EXPECT_EQ(m.header_length, 159);
  EXPECT_EQ(m.info_text().substr(0, 4), "xlc ");

  // Column 129, row 99 sits at byte 49538 of the file.
  const std::string bytes = read_all(path);
  // Heights are stored as 16-bit little-endian values, low byte first.
  const auto lo = static_cast<unsigned char>(bytes[49538]), hi = static_cast<unsigned char>(bytes[49539]);
  EXPECT_EQ(static_cast<std::int16_t>(lo | hi << 8), sample_height(129, 99));
  EXPECT_EQ(m.get(129, 99), sample_height(129, 99));

  // Through the base reference, get still reaches the tile layout, both by column and row and by
  // the linear index y * cols + x.
  const Rfn_MatrixT<short, double>& base = m;
  for (std::uint32_t y = 0; y < 100; y += 7)
    for (std::uint32_t x = 0; x < 130; x += 3) {
      ASSERT_EQ(base.get(x, y), sample_height(x, y));
      ASSERT_EQ(base.get(y * 130 + x), sample_height(x, y));
    }
  // Inherited scans work through the tile accessors.
  EXPECT_EQ(m.max(), sample_height(129, 99));
  EXPECT_EQ(m.min(), sample_height(0, 0));

  // resize and clear leave the file's matrix alone; the checksum covers the whole file.
  m.resize(5, 5, true);
  m.clear();
  EXPECT_EQ(m.rows, 100u);
  EXPECT_EQ(m.get(10, 10), sample_height(10, 10));
  // zlib's crc32 over every byte on disk, header page included, must match.
  EXPECT_EQ(m.crc32(), static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()),
                                                        static_cast<uInt>(bytes.size()))));
}

// The file writer asks whether a file is mapped: the height file is, while the matrix lives.
TEST(MappedMatrix, TheFileIsNotedAsMappedWhileTheMatrixLives) {
  temp_dir dir;
  const std::string path = write_sample(dir, "t.map", 40, 70, false);
  struct stat st {};
  // The device and inode identify the file to the registry of mapped files.
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  ::testing::internal::CaptureStdout();
  {
    Rfn_MappedMatrixT<short, double> m(path.c_str());
    ASSERT_TRUE(m.mapped);
    EXPECT_TRUE(kit::is_mapped_file(st.st_dev, st.st_ino));
  }
  ::testing::internal::GetCapturedStdout();
  // Leaving the scope destroys the matrix, which drops the file from the registry.
  EXPECT_FALSE(kit::is_mapped_file(st.st_dev, st.st_ino));
}

TEST(MappedMatrix, CrLfHeaderPutsTheInformationTextAfterByte165) {
  temp_dir dir;
  const std::string path = write_sample(dir, "w.map", 40, 70, true);
  ::testing::internal::CaptureStdout();
  Rfn_MappedMatrixT<short, double> m(path.c_str());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Windows format\n");
  ASSERT_TRUE(m.mapped);
  EXPECT_EQ(m.header_length, 165);
  EXPECT_EQ(m.info_text().substr(0, 4), "xlc ");
  EXPECT_EQ(m.get(69, 39), sample_height(69, 39));
}

TEST(MappedMatrix, RefusedFilesAreLeftUntouched) {
  temp_dir dir;
  // The heights that follow the header page of a 100 by 130 file take 53248 - 4096 = 49152 bytes.
  const std::uint64_t body = 53248 - 4096;
  struct Case {
    const char* what;
    std::string page;
    std::uint64_t height_bytes;
    const char* stdout_text;
  } cases[] = {
      {"one byte short", height_file_header_text(0, 100, 130, false), body - 1, "Unix format\n"},
      {"no heights", height_file_header_text(53248, 100, 130, true), 0, "Windows format\n"},
      {"wrong filesize", height_file_header_text(53249, 100, 130, false), body, "Unix format\n"},
      {"oversized raster", height_file_header_text(0, 40000, 40000, false), body, ""},
      {"other magic", std::string(53, 'x') + height_file_header_text(0, 100, 130, false).substr(53), body, ""},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string path = dir.file("bad" + std::to_string(k++) + ".map");
    // Writes the page as given followed by height_bytes of heights, so the file length can
    // disagree with the header.
    ASSERT_TRUE(write_raw_height_file(path, c.page, c.height_bytes));
    // Taken before the open, so it can show that a refused open changes nothing in the file.
    const file_print before = print_of(path);
    ::testing::internal::CaptureStdout();
    {
      Rfn_MappedMatrixT<short, double> m(path.c_str());
      EXPECT_FALSE(m.mapped) << c.what;
      EXPECT_EQ(m.file_handle, -1) << c.what;
      EXPECT_EQ(m.view, nullptr) << c.what;
    }
    // The format line is printed once the magic and the raster limit pass, before the file size is
    // checked. A wrong magic or an oversized raster therefore prints nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.stdout_text) << c.what;
    EXPECT_EQ(print_of(path), before) << c.what;
  }

  // A header page cut short, a missing file, a directory and a named pipe (whose opening would
  // wait for a writer).
  const std::string short_page = dir.file("short.map");
  write_text(short_page, height_file_header_text(0, 1, 1, false));
  const std::string pipe = dir.file("pipe.map");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The empty name stands for the temporary directory itself.
  for (const std::string& path : {short_page, dir.file("missing.map"), dir.file(""), pipe}) {
    Rfn_MappedMatrixT<short, double> m(path.c_str());
    EXPECT_FALSE(m.mapped) << path;
  }
}

TEST(MappedMatrix, ReadOnlyFileCannotBeReopened) {
  temp_dir dir;
  const std::string path = write_sample(dir, "ro.map", 10, 10, false);
  namespace fs = std::filesystem;
  // The file becomes readable by all and writable by none.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(fs::path(path).parent_path(), fs::perms::owner_all | fs::perms::group_read |
                                                    fs::perms::group_exec | fs::perms::others_read |
                                                    fs::perms::others_exec);
  // The superuser may write any file: the open runs in a child process that gives up those rights
  // and reports its standard output through a pipe and the mapping through its exit status.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Flushed before the fork so buffered text is not written twice, once by each process.
  std::fflush(stdout);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    // A superuser drops its supplementary groups and takes group and user 65534; if any step
    // fails, the child exits with 3.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(3);
    bool mapped = false;
    {
      Rfn_MappedMatrixT<short, double> m(path.c_str());
      mapped = m.mapped;
    }
    // _exit skips the stdio flush, so the child flushes by hand for its output to reach the pipe.
    std::fflush(stdout);
    ::_exit(mapped ? 1 : 0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[256];
  // Reads until end of file. That comes once the child exits, because the parent has already
  // closed its own write end.
  for (ssize_t k; (k = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(k));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit status 0 means the matrix was not mapped.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the read-only file was mapped; 3: could not give up the rights";
  // The header parses, then reopening the file fails, so the constructor needs more than read
  // access to map a file.
  EXPECT_EQ(out, "Unix format\ncannot reopen file ...\n");
}
