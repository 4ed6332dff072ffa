// cellvane-replay SCRIPT: runs the program on the scripted window-kit backend with the user
// actions of the script and prints the transcript. Exit code 0 when the script ran to its end.
#include <iostream>

#include "app/program.h"
#include "kit/replay.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: cellvane-replay SCRIPT\n";
    return 2;
  }
  return kit::run_replay(argv[1], cellvane_main, std::cout);
}
