#pragma once
// Helpers of the benchmarks that run the real program: a silent standard output, silent user
// services, and one run of the program on a scripted backend (the sample city's loaders, say).
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/program.h"
#include "kit/backend.h"
#include "kit/scripted_backend.h"
#include "kit/services.h"

class null_buffer final : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

// Drops messages and status texts, answers "no", refuses clicks.
class silent_services : public kit::services {
 public:
  void message(const std::string&) override {}
  bool confirm(const std::string&) override { return false; }
  void status(const std::string&) override {}
  void redraw() override {}
  bool read_click(const std::string&, kit::point&) override { return false; }
};

// A file of the sample city in examples/.
inline std::string sample_city_file(const std::string& name) {
  return std::string(CELLVANE_SOURCE_DIR) + "/examples/" + name;
}

// Runs the program once on a scripted backend with the script's lines (the last one "menu Exit"),
// its standard output silenced. The backend stays installed: the main window lives on.
inline void run_program_quietly(const std::vector<std::string>& script) {
  static kit::scripted_backend backend;
  kit::install_backend(&backend);
  for (const std::string& line : script) backend.queue_line(line);
  null_buffer quiet;
  std::streambuf* out = std::cout.rdbuf(&quiet);
  cellvane_main();
  std::cout.rdbuf(out);
}
