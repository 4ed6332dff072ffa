// The windowed program: the Qt backend of the window kit, no option read.
#include "app/program.h"
#include "kit/qt_backend.h"

int main(int, char**) {
  kit::set_display_backend(kit::make_qt_backend);
  return cellvane_main();
}
