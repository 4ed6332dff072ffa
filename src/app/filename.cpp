#include "app/filename.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr char kSep = '/';

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A path may hold any character but a control character, written in UTF-8: the window system
// shows and returns file names as UTF-8, so bytes that are not UTF-8 could not reach it and come
// back unchanged. The replacement character U+FFFD is what such bytes come back as; a name
// holding it would name another file than the one listed.
bool is_path_text(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (is_control(c)) return false;
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t code = 0;
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
      code = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      code = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xc0) != 0x80) return false;
      code = (code << 6) | (t & 0x3f);
    }
    // Overlong forms, surrogates, code points beyond U+10FFFF, C1 controls and U+FFFD.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff ||
        (code >= 0x80 && code < 0xa0) || code == 0xfffd)
      return false;
    i += length;
  }
  return true;
}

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
  if (path.empty() || !is_path_text(path)) return false;
  for (char& ch : path) {
    if (ch == '\\') ch = kSep;
  }
  // A relative path is made absolute first, so that a ".." at its start folds with the
  // current directory's last component.
  if (path[0] != kSep) path = current_directory_path() + kSep + path;
  // Fold as the file system resolves the path: empty components (repeated separators) and "."
  // vanish, ".." removes the component before it and at the root stays the root.
  std::string folded;
  std::vector<std::size_t> opened;  // where each kept component's separator stands in `folded`
  bool names_directory = false;     // the last component is empty, "." or ".."
  for (std::size_t begin = 1;; ) {
    const std::size_t end = std::min(path.find(kSep, begin), path.size());
    const std::string_view part(path.data() + begin, end - begin);
    names_directory = part.empty() || part == "." || part == "..";
    if (part == "..") {
      if (!opened.empty()) {
        folded.resize(opened.back());
        opened.pop_back();
      }
    } else if (!names_directory) {
      opened.push_back(folded.size());
      folded += kSep;
      folded += part;
    }
    if (end == path.size()) break;
    begin = end + 1;
  }
  if (is_directory) {
    folded += kSep;
    path = folded;
    return true;
  }
  if (names_directory) return false;
  path = folded;
  return true;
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
  const std::size_t n = p.size();
  const std::size_t b = p.rfind(kSep);  // exists: p is absolute
  std::size_t e = p.rfind('.');
  if (e == std::string::npos || e <= b + 1) e = n;
  drive.clear();
  dir = p.substr(0, b + 1);
  name = p.substr(b + 1, e - (b + 1));
  ext = p.substr(e);
}
