// The menu tree of the main window and the common frame of the menu callbacks: grey out the
// menu bar, run the command, refit and redraw after the commands that change the loaded data
// (also when they were cancelled), enable the menu bar again.
#include "app/menus.h"

#include "app/globals.h"
#include "app/planner.h"
#include "kit/window.h"
#include "search/best_set_search.h"
#include "search/run_commands.h"
#include "traffic/imt2000_traffic.h"

namespace {

// Wraps a command into a menu action: the panel is disabled while the command runs and enabled
// after it, and with refit the world coordinates are refitted and the window redrawn in between.
// The command is captured by value.
template <class Command>
kit::action framed(Command command, bool refit) {
  // The action's int argument is ignored.
  return [command, refit](int) {
    planner.disable_panel();
    command();
    // Refit comes first: redraw draws in the coordinates that refit_coordinates sets through the
    // window's init.
    if (refit) {
      planner.refit_coordinates();
      planner.redraw();
    }
    planner.enable_panel();
  };
}

}  // namespace

// Fills the menu once; the check on file_menu alone also guards the two sub-menus filled in the
// same call, which would otherwise get duplicate buttons.
void fill_file_menu() {
  if (!file_menu.empty()) return;
  file_menu.button("About", app::on_about);
  file_menu.separator();
  file_menu.button("Load terrain", framed([] { planner.load_terrain(); }, true));
  file_menu.button("Load base stations", framed([] { planner.load_base_stations(); }, true));
  file_menu.button("Load mobile users", framed([] { planner.load_mobile_users(); }, true));
  load_distribution_menu.button("Grid distribution",
                                framed([] { planner.load_distribution(1); }, true));
  load_distribution_menu.button("Polygon distribution",
                                framed([] { planner.load_distribution(3); }, true));
  file_menu.button("Load distribution parameters", load_distribution_menu);
  file_menu.separator();
  remove_menu.button("Distribution parameters", framed([] { planner.remove_distribution(); }, true));
  remove_menu.button("Terrain", framed([] { planner.remove_terrain(); }, true));
  file_menu.button("Remove", remove_menu);
  file_menu.separator();
  // No refit: storing the assignment changes none of the loaded data.
  file_menu.button("Store assignment", framed([] { planner.store_assignment(); }, false));
  file_menu.separator();
  file_menu.button("Random base stations", framed([] { planner.random_base_stations_dialog(); }, true));
  user_distributions_menu.button("Uniform mobile users", framed([] { planner.uniform_users_dialog(); }, true));
  user_distributions_menu.button("Distributed mobile users",
                                 framed([] { planner.distributed_users_dialog(); }, true));
  // Runs through traffic_model with traffic_random rather than a planner method, but in the same
  // frame with refit.
  user_distributions_menu.button("IMT2000 mobile users",
                                 framed([] { traffic_model.load_and_generate(planner, traffic_random); }, true));
  file_menu.button("Mobile user distributions", user_distributions_menu);
  file_menu.separator();
  file_menu.button("Exit", app::on_exit);
}

void fill_set_menu() {
  if (!set_menu.empty()) return;
  set_menu.button("Heights", framed([] { planner.heights_dialog(); }, false));
  set_menu.button("UMTS parameters", framed([] { planner.umts_parameters_dialog(); }, false));
  propagation_menu.button("Set model", framed([] { planner.propagation_model_dialog(); }, false));
  propagation_menu.separator();
  propagation_menu.button("Xia-Bertoni parameters", framed([] { planner.xia_bertoni_parameters_dialog(); }, false));
  propagation_menu.button("Simple parameters", framed([] { planner.simple_parameters_dialog(); }, false));
  set_menu.button("Propagation parameters", propagation_menu);
  set_menu.button("Search parameters", framed([] { planner.search_parameters_dialog(); }, false));
  // The only Set entry followed by a refit and redraw.
  set_menu.button("Best-set search parameters", framed([] { planner.best_set_parameters_dialog(); }, true));
  set_menu.separator();
  set_menu.button("Base station", framed([] { planner.edit_base_station_command(); }, false));
}

void fill_run_menu() {
  if (!run_menu.empty()) return;
  // Run commands are called without the frame: the menu bar is not disabled here and no refit or
  // redraw follows.
  run_menu.button("Compute Assignment", [](int) { compute_assignment_command(planner); });
  run_menu.separator();
  run_menu.button("Simple search algorithm", [](int) { simple_search_command(planner); });
  run_menu.button("Best-set search algorithm", [](int) { best_set_search_command(planner); });
  run_menu.separator();
  // No refit: redraw first fills the whole window white, so it would paint over what these draw
  // commands put there.
  run_menu.button("Draw pathloss coverage", framed([] { planner.coverage_command(); }, false));
  run_menu.button("Draw distribution parameters", framed([] { planner.draw_distribution_command(); }, false));
  run_menu.button("Draw terrain", framed([] { planner.draw_terrain_command(); }, false));
  run_menu.button("Draw building clutter", framed([] { planner.draw_clutter_command(); }, false));
}

// The fill functions run before their menus are attached to the bar; the closing init sets the
// same 0 to 100 view that refit_coordinates falls back to when nothing is loaded.
void build_menus(kit::window& w) {
  w.button("About", app::on_about);
  fill_file_menu();
  w.button("File", file_menu);
  fill_set_menu();
  w.button("Set", set_menu);
  fill_run_menu();
  w.button("Run", run_menu);
  w.button("Exit", app::on_exit);
  w.button("Help", app::on_help);
  w.make_menu_bar(2);
  w.display(kit::place_max, kit::place_min, nullptr);
  w.init(0.0, 100.0, 0.0, 0, true);
}

// The doubled backslashes leave literal backslash sequences in the text.
const char* const about_text =
    "\\red Cellvane \\blue is a valuable planning tool for UMTS mobile networks.\\n"
    "There is no warranty of any kind, neither for the functionality of the program "
    "nor for the correctness of its output results.";

const char* const help_text =
    "See the accompanying documentation which you can easily browse with your favorite "
    "web-Browser.";

// Only raises quit_requested; nothing is closed here.
void app::on_exit(int) { quit_requested = true; }

// Help and About frame their message by hand, as framed does without refit.
void app::on_help(int) {
  planner.disable_panel();
  planner.message(help_text);
  planner.enable_panel();
}

void app::on_about(int) {
  planner.disable_panel();
  planner.message(about_text);
  planner.enable_panel();
}
