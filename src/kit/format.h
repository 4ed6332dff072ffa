#pragma once
// printf-style string construction. Numbers follow the C numeric locale, which the program
// sets at start-up.
#include <string>

namespace kit {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kit
