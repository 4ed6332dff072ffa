/*
 * Keeps one process-wide pointer to the services in use; while none is installed, user_services
 * falls back to a silent implementation.
 */
#include "kit/services.h"

namespace kit {

namespace {
class silent_services final : public services {
 public:
  void message(const std::string&) override {}
  bool confirm(const std::string&) override { return false; }
  void status(const std::string&) override {}
  void redraw() override {}
  bool read_click(const std::string&, point&) override { return false; }
};

silent_services silent;
services* installed = nullptr;
}  // namespace

services& user_services() { return installed ? *installed : silent; }

// The previous pointer is returned so a caller can put it back later.
services* install_services(services* s) {
  services* previous = installed;
  installed = s;
  return previous;
}

}  // namespace kit
