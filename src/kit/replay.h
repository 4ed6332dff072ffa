#pragma once
// The replay runner: runs a program body on the scripted backend with user actions read from a
// script file (format: docs/replay.md) and prints the transcript to out as it happens.
#include <functional>
#include <iostream>
#include <string>

namespace kit {

// Returns 0 when the program returned 0 and the script ran to its end; the program's own code
// when it returned another; 1 when actions were left over; 2 for an unreadable or malformed
// script. A mismatch between script and program ends the process with exit code 2 after
// printing the reason (the scripted backend's default failure handler).
int run_replay(const std::string& script_path, const std::function<int()>& program, std::ostream& out = std::cout);

}  // namespace kit
