#pragma once
// Directory functions on this platform's file system ("/" separates, no drives).
#include <string>
#include <vector>

namespace kit {

// The process's current directory ("" when it cannot be read).
std::string get_directory();
// Makes dir the current directory; false when that fails.
bool set_directory(const std::string& dir);
bool is_directory(const std::string& path);
bool is_file(const std::string& path);  // an existing regular file
// Names of all entries of dir (files and sub-directories) including "." and "..", in byte
// order; empty when dir cannot be read.
std::vector<std::string> get_entries(const std::string& dir);
// Names of the regular files of dir that match the wildcard pattern ('*' any run of
// characters, '?' one character), in byte order.
std::vector<std::string> get_files(const std::string& dir, const std::string& pattern = "*");
bool wildcard_match(const std::string& pattern, const std::string& name);

}  // namespace kit
