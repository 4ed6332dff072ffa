/*
 * Tests kit's memory figures: megabytes of a million bytes, rounded up for a need and down for
 * what is available; the MemAvailable figure read in kilobytes; an override that stands until
 * cleared; and the figure lowered under an address-space or data limit, set in forked children so
 * that the limit never reaches the test process.
 */
#include "kit/memory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(Memory, MegabytesAreMillionsOfBytesNeedRoundedUpAvailableDown) {
  struct rounding_case {
    std::uint64_t bytes, up, down;
  };
  // 160040400000 bytes are 160040.4 million: rounding up gives 160041, rounding down gives 160040.
  for (const rounding_case& c : {rounding_case{0, 0, 0}, rounding_case{1, 1, 0}, rounding_case{999999, 1, 0},
                                 rounding_case{1000000, 1, 1}, rounding_case{160040400000, 160041, 160040}}) {
    EXPECT_EQ(kit::megabytes_rounded_up(c.bytes), c.up) << c.bytes;
    EXPECT_EQ(kit::megabytes_rounded_down(c.bytes), c.down) << c.bytes;
  }
}

TEST(Memory, MemAvailableIsReadInKilobytes) {
  EXPECT_EQ(kit::mem_available_of("MemTotal:       24000000 kB\nMemFree:  100 kB\nMemAvailable:   22460952 kB\n"),
            22460952ull * 1024);
  // Refused: text with no MemAvailable line, a value that is not a number, and a value without its
  // kB unit.
  for (const char* text : {"MemTotal: 100 kB\n", "MemAvailable: lots kB\n", "MemAvailable: 12\n"})
    EXPECT_FALSE(kit::mem_available_of(text).has_value()) << text;
}

TEST(Memory, AGivenFigureStandsUntilTakenBack) {
  const std::uint64_t system = kit::available_memory();
  EXPECT_GT(system, 0u);
  EXPECT_FALSE(kit::set_available_memory(12345).has_value());
  EXPECT_EQ(kit::available_memory(), 12345u);
  // Clearing returns the override it removes.
  EXPECT_EQ(kit::set_available_memory(std::nullopt), std::optional<std::uint64_t>(12345));
  EXPECT_NE(kit::available_memory(), 12345u);
}

TEST(Memory, AnAddressSpaceOrDataLimitLowersTheFigureToTheRoomLeftUnderIt) {
  // In a child: the limits stay there. The limit is set just above what the child already uses,
  // so the room left is at most the margin.
  constexpr std::uint64_t margin = 64ull << 20;
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::ifstream statm("/proc/self/statm");
      std::uint64_t size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
      statm >> size >> resident >> shared >> text >> lib >> data;
      // statm counts pages; its size field is measured against RLIMIT_AS and its data field
      // against RLIMIT_DATA.
      const std::uint64_t used = (resource == RLIMIT_AS ? size : data) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
      rlimit limit{};
      ::getrlimit(resource, &limit);
      limit.rlim_cur = used + margin;
      // A refused limit exits with 2 and a figure above the margin with 1; _exit runs none of the
      // exit handlers of the copied test process.
      if (::setrlimit(resource, &limit) != 0) ::_exit(2);
      const std::uint64_t available = kit::available_memory();
      ::_exit(available <= margin ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << (resource == RLIMIT_AS ? "address space" : "data");
  }
}

}  // namespace
