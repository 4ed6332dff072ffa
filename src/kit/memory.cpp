/*
 * Estimates how much memory the process can still get. It takes MemAvailable from /proc/meminfo
 * and lowers it to the room left under the address-space and data soft limits, each measured
 * against a /proc/self/statm field. A test figure set through set_available_memory overrides all
 * of this. The file also converts byte counts to megabytes for messages.
 */
#include "kit/memory.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include <sys/resource.h>
#include <unistd.h>

namespace kit {

namespace {

// Test override; while it holds a value, available_memory reads no system file at all.
std::optional<std::uint64_t> injected;

// Field `index` (0-based) of /proc/self/statm [bytes]; nullopt when unreadable.
std::optional<std::uint64_t> statm_bytes(int index) {
  std::ifstream in("/proc/self/statm");
  std::uint64_t pages = 0;
  // Reads fields 0 through index in turn and keeps only the last one read; index 5 reads six
  // numbers.
  for (int i = 0; i <= index; ++i)
    if (!(in >> pages)) return std::nullopt;
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return std::nullopt;
  return pages * static_cast<std::uint64_t>(page);
}

// Room left under the soft limit `resource` when `used` bytes count against it.
std::optional<std::uint64_t> room_under_limit(int resource, std::optional<std::uint64_t> used) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || !used) return std::nullopt;
  const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
  // A process already at or past its cap gets 0, not a wrapped-around huge number.
  return cap > *used ? cap - *used : 0;
}

}  // namespace

std::uint64_t megabytes_rounded_up(std::uint64_t bytes) {
  // Rounds up: 2,000,001 bytes gives 2 + 1 = 3; exactly 2,000,000 gives 2.
  return bytes / bytes_per_megabyte + (bytes % bytes_per_megabyte != 0 ? 1 : 0);
}

std::uint64_t megabytes_rounded_down(std::uint64_t bytes) { return bytes / bytes_per_megabyte; }

std::optional<std::uint64_t> mem_available_of(const std::string& meminfo) {
  std::istringstream lines(meminfo);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    // 13 is the length of "MemAvailable:", so the rest of the line holds the number and its unit.
    std::istringstream fields(line.substr(13));
    std::uint64_t kilobytes = 0;
    std::string unit;
    // The bound keeps kilobytes * 1024 from overflowing uint64; a larger figure counts as
    // malformed.
    if (!(fields >> kilobytes >> unit) || unit != "kB" ||
        kilobytes > std::numeric_limits<std::uint64_t>::max() / 1024)
      return std::nullopt;
    return kilobytes * 1024;
  }
  return std::nullopt;
}

std::uint64_t available_memory() {
  if (injected) return *injected;
  // Starting from the largest value means every figure below can only lower it through min().
  std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
  std::ifstream in("/proc/meminfo");
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    if (const auto figure = mem_available_of(text.str())) available = *figure;
  }
  // statm: field 0 the mapped size, field 5 data and stack.
  if (const auto room = room_under_limit(RLIMIT_AS, statm_bytes(0))) available = std::min(available, *room);
  if (const auto room = room_under_limit(RLIMIT_DATA, statm_bytes(5))) available = std::min(available, *room);
  return available;
}

std::optional<std::uint64_t> set_available_memory(std::optional<std::uint64_t> bytes) {
  const std::optional<std::uint64_t> before = injected;
  injected = bytes;
  return before;
}

}  // namespace kit
