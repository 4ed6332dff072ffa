#pragma once
// Whole files as text.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The bytes of the file at p; empty when it cannot be read.
inline std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
