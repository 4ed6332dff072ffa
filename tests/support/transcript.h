#pragma once
// Reading a scripted backend's transcript.
#include <cstddef>
#include <string>
#include <vector>

#include "kit/scripted_backend.h"

// The transcript lines from line `from` on that begin with `prefix`, without it.
inline std::vector<std::string> with_prefix(const kit::scripted_backend& b, const std::string& prefix,
                                            std::size_t from = 0) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < b.transcript().size(); ++i)
    if (b.transcript()[i].rfind(prefix, 0) == 0) out.push_back(b.transcript()[i].substr(prefix.size()));
  return out;
}
