#include "app/program.h"

#include "app/menus.h"
#include "app/planner.h"
#include "kit/window.h"

namespace {

void redraw_handler(kit::window*) { planner.redraw(); }

// Closing the main window acts as "Exit".
void close_handler(kit::window*) { app::on_exit(0); }

}  // namespace

kit::window* Rfn_Planner::open_main_window() {
  window = new kit::window(600, 600, "Cellvane");
  window->set_redraw(kit::window::redraw_handler(redraw_handler));
  window->set_window_delete_handler(close_handler);
  window->set_fg_color(kit::black);
  window->set_bg_color(kit::white);
  window->set_show_coordinates(true);
  return window;
}

int cellvane_main() {
  kit::install_services(&planner);
  kit::window* w = planner.open_main_window();
  build_menus(*w);
  while (!quit_requested) {
    kit::read_event();
    planner.after_event();
  }
  return 0;
}
