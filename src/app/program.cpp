#include "app/program.h"

#include <clocale>
#include <new>

#include "app/menus.h"
#include "app/planner.h"
#include "kit/memory.h"
#include "kit/window.h"
#include "maps/map_window.h"

namespace {

void redraw_handler(kit::window*) { planner.redraw(); }

// Closing the main window acts as "Exit".
void close_handler(kit::window*) { app::on_exit(0); }

// The last line against an allocation that failed in a command (the menu callbacks run inside
// read_event): what the command was making went with its stack; the user is told and sees what
// is left, and the program goes on. A redraw that runs out of memory too leaves the picture.
void answer_out_of_memory() {
  planner.enable_panel();
  planner.message(kit::out_of_memory_text);
  try {
    planner.redraw();
  } catch (const std::bad_alloc&) {
  }
}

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
  install_run_host(&planner);
  quit_requested = false;
  // The main window is made once per process; a second run (tests) goes on with it.
  if (planner.window == nullptr) {
    kit::window* main = planner.open_main_window();
    // The window exists, so does the toolkit's application object: numbers in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    build_menus(*main);
  }
  while (!quit_requested) {
    // A status text stays until the user's first mouse or key press after the command that
    // wrote it; exposes and motion do not count, nor does the menu pick that ran the command.
    planner.status_written = false;
    kit::window* w = nullptr;
    int val = 0;
    double x = 0.0;
    double y = 0.0;
    int kind = kit::action_event;
    try {
      kind = kit::read_event(w, val, x, y);
    } catch (const std::bad_alloc&) {
      answer_out_of_memory();
    }
    const bool press = kind == kit::button_press_event || kind == kit::key_press_event;
    if (press || (kind == kit::action_event && !planner.status_written)) planner.after_event();
  }
  // The map windows go before the window system does.
  release_map_windows();
  return 0;
}
