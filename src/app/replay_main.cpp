// cellvane-replay SCRIPT: runs the program on the scripted window-kit backend with the user
// actions of the script and prints the transcript. Exit code 0 when the script ran to its end.
// SIGPIPE keeps its default: a command-line tool ends when the reader of its transcript goes away.
#include <iostream>

#include "app/program.h"
#include "kit/replay.h"
#include "kit/standard_descriptors.h"

int main(int argc, char** argv) {
  // Before the script or anything else is opened.
  if (!kit::hold_standard_descriptors()) return 2;
  if (argc != 2) {
    std::cerr << "usage: cellvane-replay SCRIPT\n";
    return 2;
  }
  return kit::run_replay(argv[1], cellvane_main, std::cout);
}
