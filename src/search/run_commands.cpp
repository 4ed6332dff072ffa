#include "search/run_commands.h"

#include "kit/services.h"
#include "kit/window.h"

namespace {
Rfn_RunHost* installed_host = nullptr;
}  // namespace

Rfn_RunHost* install_run_host(Rfn_RunHost* host) {
  Rfn_RunHost* previous = installed_host;
  installed_host = host;
  return previous;
}

Rfn_RunHost* run_host() { return installed_host; }

void begin_stoppable_command(kit::window* main_window) {
  // Only the presses (and the keys before them) are forgotten; a pending close of the window
  // stays for the main loop.
  if (main_window != nullptr) main_window->discard_presses();
}

bool search_stop_requested(kit::window* main_window) {
  if (main_window == nullptr) return false;
  kit::point p;
  if (main_window->get_mouse(p) == kit::NO_BUTTON) return false;
  return kit::user_services().confirm("Do you want to stop the search?");
}

void compute_assignment_command(Rfn_RunHost& host) {
  kit::services& ui = kit::user_services();
  host.disable_panel();
  if (!host.has_stations_and_users()) {
    ui.message("No base stations or mobile users. Nothing to do?");
    host.enable_panel();
    return;
  }
  std::list<Rfn_Tx> candidates;
  int nfixed = 0;
  switch (host.compute_assignment(candidates, nfixed)) {
    case Rfn_Computed::found:
      ui.status(" Assignment with all base stations found.");
      break;
    case Rfn_Computed::impossible:
      ui.message("No assignment with all base stations possible.");
      break;
    case Rfn_Computed::out_of_memory:
      host.enable_panel();  // nothing changed: nothing to redraw
      return;
    case Rfn_Computed::set_up_failed:
      break;  // the stations were renumbered and the assignment may be gone: the view is drawn anew
  }
  ui.redraw();
  host.enable_panel();
}
