#pragma once
// The memory the system can still give the program, asked before a command makes a large block
// (the link data, the terrain's cell copies), and the megabytes the program's messages count in.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace kit {

// The text a command ends with when an allocation failed while it ran.
inline constexpr char out_of_memory_text[] = "Not enough memory for this command.";

// Megabytes of messages: 10^6 bytes. A need is rounded up, an available figure down, so that a
// need shown below the available figure always fits.
inline constexpr std::uint64_t bytes_per_megabyte = 1000000;
std::uint64_t megabytes_rounded_up(std::uint64_t bytes);
std::uint64_t megabytes_rounded_down(std::uint64_t bytes);

// Bytes the system can still give this process: MemAvailable of /proc/meminfo, lowered to the
// room left under an address-space limit (RLIMIT_AS, against the process's mapped size) and under
// a data limit (RLIMIT_DATA, against its data size) when one is set. A figure that cannot be read
// limits nothing; with none at all the answer is the largest uint64.
std::uint64_t available_memory();
// For tests: available_memory() answers `bytes` from now on; nullopt goes back to the system's
// figures. Returns the figure given before.
std::optional<std::uint64_t> set_available_memory(std::optional<std::uint64_t> bytes);

// MemAvailable of a /proc/meminfo text [bytes]; nullopt when the line is missing or malformed.
std::optional<std::uint64_t> mem_available_of(const std::string& meminfo);

// Held while a command fills a container anew: when an allocation fails on the way (the failure
// going on to the command's end), the container is emptied, so that no part of what the command
// was making stays behind.
template <class Container>
class cleared_on_failure {
 public:
  explicit cleared_on_failure(Container& c) : c_(c), failures_(std::uncaught_exceptions()) {}
  ~cleared_on_failure() {
    if (std::uncaught_exceptions() > failures_) c_.clear();
  }
  cleared_on_failure(const cleared_on_failure&) = delete;
  cleared_on_failure& operator=(const cleared_on_failure&) = delete;

 private:
  Container& c_;
  int failures_;
};

}  // namespace kit
