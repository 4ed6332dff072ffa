// cellvane-replay SCRIPT: runs the program on the scripted window-kit backend with the user
// actions of the script and prints the transcript. Exit code 0 when the script ran to its end
// and the transcript reached the output whole.
// SIGPIPE keeps its default: a command-line tool ends when the reader of its transcript goes away.
#include <fcntl.h>
#include <unistd.h>

#include <iostream>

#include "app/program.h"
#include "kit/replay.h"
#include "kit/standard_descriptors.h"

int main(int argc, char** argv) {
  // An output closed at start is held by /dev/null: the caller wants no transcript, so its loss
  // is no failure. An open output must receive the whole transcript.
  const bool output_open = ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
  // Before the script or anything else is opened.
  if (!kit::hold_standard_descriptors()) return 2;
  if (argc != 2) {
    std::cerr << "usage: cellvane-replay SCRIPT\n";
    return 2;
  }
  const int code = kit::run_replay(argv[1], cellvane_main, std::cout);
  // A write that failed without ending the tool (the file writer holds SIGPIPE while it flushes
  // the buffered transcript before a Store onto the output; a full disk) left the stream failed.
  if (output_open && !std::cout.flush()) {
    std::cerr << "replay failed: the transcript did not reach the standard output whole\n";
    return 3;
  }
  return code;
}
