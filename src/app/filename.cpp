#include "app/filename.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr char kSep = '/';

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Position of the first occurrence of pattern, or npos.
std::size_t find(const std::string& s, const char* pattern) { return s.find(pattern); }

}  // namespace

std::string current_directory_path() {
  std::error_code ec;
  std::string d = std::filesystem::current_path(ec).string();
  if (ec) d = "/";
  while (!d.empty() && d.back() == kSep) d.pop_back();
  return d;
}

void trim_leading_blanks(std::string& s) {
  std::size_t n = 0;
  while (n < s.size() && (s[n] == ' ' || s[n] == '\t' || s[n] == '\n' || s[n] == '\r')) ++n;
  if (n > 0) s.erase(0, n);
}

bool normalize_path(std::string& path, bool is_directory) {
  trim_leading_blanks(path);
  if (path.empty()) return false;
  for (char ch : path) {
    if (is_control(static_cast<unsigned char>(ch))) return false;
  }
  for (char& ch : path) {
    if (ch == '\\') ch = kSep;
  }
  // "/./" -> "/"
  for (std::size_t p = find(path, "/./"); p != std::string::npos; p = find(path, "/./")) {
    path.erase(p, 2);
  }
  if (path.rfind("./", 0) == 0) {
    path.erase(0, 2);
    path = current_directory_path() + kSep + path;
  } else if (path.rfind("../", 0) == 0) {
    path = current_directory_path() + kSep + path;
  }
  // "/x/../" -> "/": the component before ".." is opened by the nearest separator below it
  // that is not itself preceded by a separator.
  for (std::size_t p = find(path, "/../"); p != std::string::npos; p = find(path, "/../")) {
    std::size_t j = p;
    for (std::size_t k = p; k-- > 0;) {
      if (path[k] == kSep && (k == 0 || path[k - 1] != kSep)) {
        j = k;
        break;
      }
    }
    path.replace(j, p + 4 - j, 1, kSep);
  }
  for (std::size_t p = find(path, "//"); p != std::string::npos; p = find(path, "//")) {
    path.erase(p, 1);
  }
  if (is_directory) {
    if (path.back() != kSep) path.push_back(kSep);
    return true;
  }
  return path.back() != kSep;
}

void parent_directory(std::string& dir) {
  if (dir.size() < 2) {
    dir.clear();
    return;
  }
  std::size_t i = dir.size() - 2;
  while (i > 0 && dir[i] != kSep) --i;
  dir = dir.substr(0, i);
}

std::string path_separator() { return std::string(1, kSep); }

bool has_drive_prefix(const std::string& s) { return !s.empty() && (s[0] == '/' || s[0] == '\\'); }

Rfn_Filename::Rfn_Filename(const std::string& drv, const std::string& d, const std::string& n,
                           const std::string& e)
    : drive(drv), dir(d), name(n), ext(e), valid(true) {
  if (!dir.empty() && dir.back() != kSep) dir.push_back(kSep);
}

Rfn_Filename::Rfn_Filename(const std::string& path, const std::string& default_ext,
                           bool is_directory)
    : valid(true) {
  std::string p = path;
  if (!normalize_path(p, is_directory)) {
    p = current_directory_path() + kSep + "unknown" + default_ext;
    valid = false;
  }
  if (p.empty() || p[0] != kSep) {
    std::string d = current_directory_path();
    if (d.empty() || d.back() != kSep) d.push_back(kSep);
    p = d + p;
  }
  const std::size_t n = p.size();
  const std::size_t b = p.rfind(kSep);  // exists: p is absolute
  std::size_t e = p.rfind('.');
  if (e == std::string::npos || e <= b + 1) e = n;
  drive.clear();
  dir = p.substr(0, b + 1);
  name = p.substr(b + 1, e - (b + 1));
  ext = p.substr(e);
}
