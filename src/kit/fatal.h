#pragma once
// The kit's handler for programming errors: prints the text to the standard error and aborts.
// Input errors are never fatal; they are reported through the controller's services.
#include <string>

namespace kit {

[[noreturn]] void fatal_error(const std::string& text);

}  // namespace kit
