#include "kit/backend.h"

#include "kit/fatal.h"

namespace kit {

namespace {
backend* installed = nullptr;
backend_maker display_maker = nullptr;
}  // namespace

backend& current_backend() {
  if (installed == nullptr) {
    // The display; made once, on first use, and kept for the process's life.
    static std::unique_ptr<backend> display = display_maker != nullptr ? display_maker() : nullptr;
    if (display == nullptr) fatal_error("window kit: no backend installed and no display set");
    installed = display.get();
  }
  return *installed;
}

backend* install_backend(backend* b) {
  backend* previous = installed;
  installed = b;
  return previous;
}

void set_display_backend(backend_maker make) { display_maker = make; }

}  // namespace kit
