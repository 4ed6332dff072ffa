#include "kit/backend.h"

#include "kit/qt_backend.h"

namespace kit {

namespace {
backend* installed = nullptr;
}  // namespace

backend& current_backend() {
  if (installed == nullptr) {
    // The product's display; created once, on first use, and kept for the process's life.
    static std::unique_ptr<backend> qt = make_qt_backend();
    installed = qt.get();
  }
  return *installed;
}

backend* install_backend(backend* b) {
  backend* previous = installed;
  installed = b;
  return previous;
}

}  // namespace kit
