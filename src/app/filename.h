#pragma once
// A file name in four parts (drive, directory, name, extension) with a flag that says whether
// the path it was built from was acceptable. Paths on this platform have no drives (the drive
// part is always empty), "/" is the separator ("\" is read as "/"), a path is absolute when it
// starts with "/", and any character but a control character may appear in it, in UTF-8.
#include <string>

namespace kit {
class window;
}

class Rfn_Filename {
 public:
  std::string drive;  // always empty here
  std::string dir;    // from the root, begins and ends with "/" (the root alone is "/")
  std::string name;   // without extension; empty for a directory
  std::string ext;    // with its leading dot, or empty
  bool valid = true;  // false when the path given to the path constructor was rejected

  // Stores the parts unchanged; a non-empty directory gets a missing trailing "/".
  Rfn_Filename(const std::string& drive, const std::string& dir, const std::string& name,
               const std::string& ext);
  // Normalises the path, makes it absolute against the current directory and splits it.
  // A rejected path yields "unknown" with the default extension in the current directory
  // and valid == false. With is_directory the path names a directory (name and ext empty).
  Rfn_Filename(const std::string& path, const std::string& default_ext, bool is_directory);
  virtual ~Rfn_Filename() = default;
  Rfn_Filename(const Rfn_Filename&) = default;
  Rfn_Filename& operator=(const Rfn_Filename&) = default;

  std::string directory() const { return dir; }
  std::string extension() const { return ext; }
  // drive + dir + name + ext
  std::string full_path() const { return drive + dir + name + ext; }

  // Modal file dialog for one command ("Load"/"Store" and the kind of file). Returns true when
  // the user accepted a file: this name is then replaced and path holds its full path. On
  // "Cancel" the name is unchanged and path holds its old full path.
  bool file_dialog(const std::string& verb, const std::string& kind, kit::window* parent,
                   std::string& path);
};

// Checks a path and folds it in place, by name, to an absolute path: "\" becomes "/", a relative
// path is put behind the current directory, repeated separators and "." vanish and each ".."
// removes the name before it (at the root it stays the root), also where that name is a symbolic
// link or a folder that does not exist, as the shell's `cd` and Qt's path cleaning fold. A path
// with a control character, bytes that are not UTF-8 or the replacement character is rejected
// (false). With is_directory the result ends in "/"; without it a path that names a directory
// (ending in "/", "." or "..") is rejected.
bool normalize_path(std::string& path, bool is_directory);
// Cuts a directory path that ends with "/" back to its parent, without a trailing "/"
// ("/a/b/" gives "/a", "/a/" and "/" give the empty string).
void parent_directory(std::string& dir);
// Removes leading blanks, tabs, line feeds and carriage returns.
void trim_leading_blanks(std::string& s);
// The separator as the program shows it in paths: "/".
std::string path_separator();
// True when the text is an absolute path as the file dialog understands it (starts with "/").
bool has_drive_prefix(const std::string& s);
// The process's current directory without a trailing "/" (the root gives the empty string).
std::string current_directory_path();
