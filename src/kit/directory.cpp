/*
 * Wraps std::filesystem calls with error codes, so a failure gives an empty result or false
 * instead of an exception. The listing functions sort names by byte order. get_files keeps only
 * regular files whose names pass wildcard_match.
 */
#include "kit/directory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace kit {

std::string get_directory() {
  std::error_code ec;
  const fs::path p = fs::current_path(ec);
  return ec ? std::string() : p.string();
}

bool set_directory(const std::string& dir) {
  if (dir.empty()) return false;
  std::error_code ec;
  fs::current_path(dir, ec);
  return !ec;
}

bool is_directory(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool is_file(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::vector<std::string> get_entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // An empty dir means the current directory. If dir cannot be opened, the result is empty,
  // without "." and "..".
  fs::directory_iterator it(dir.empty() ? "." : dir, ec);
  if (ec) return names;
  names.push_back(".");
  names.push_back("..");
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    // A failed step ends the listing but keeps the names gathered so far.
    if (ec) break;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool wildcard_match(const std::string& pattern, const std::string& name) {
  // Iterative match with one back-tracking point for the last '*'.
  std::size_t p = 0, s = 0, star = std::string::npos, mark = 0;
  while (s < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[s])) {
      ++p;
      ++s;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = s;
    } else if (star != std::string::npos) {
      p = star + 1;
      s = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> get_files(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? "." : dir, ec);
  if (ec) return names;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code fec;
    // An entry whose type cannot be read counts as not regular and is skipped.
    if (!it->is_regular_file(fec)) continue;
    const std::string name = it->path().filename().string();
    if (wildcard_match(pattern, name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kit
