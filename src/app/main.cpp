// The windowed program: the Qt backend of the window kit, no option read.
#include <csignal>
#include <cstdlib>

#include "app/program.h"
#include "kit/qt_backend.h"
#include "kit/standard_descriptors.h"

int main(int, char**) {
  // Before anything opens a file or the window connection.
  if (!kit::hold_standard_descriptors()) return EXIT_FAILURE;
  // A reader of the program's output that goes away (a closed log viewer, `| head`) never ends
  // it, whatever writes there: the write fails instead.
  std::signal(SIGPIPE, SIG_IGN);
  kit::set_display_backend(kit::make_qt_backend);
  return cellvane_main();
}
