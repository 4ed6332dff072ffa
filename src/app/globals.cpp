// The program's global objects, in the order of their construction (destroyed in reverse).
#include "app/globals.h"

#include "app/file_dialog.h"
#include "app/menus.h"
#include "app/planner.h"

Rfn_Planner planner;

// The genetic search's settings.
Rfn_GASearch ga_search;

// The IMT-2000 traffic model, then the random source that only its generator draws from.
Rfn_Imt2000Traffic traffic_model;
kit::random_source traffic_random;

kit::menu load_distribution_menu;
kit::menu file_menu;
kit::menu propagation_menu;
kit::menu remove_menu;
kit::menu run_menu;
kit::menu user_distributions_menu;
kit::menu set_menu;

// The one link-data store of the program.
Rfn_LinkData link_data_store;

bool quit_requested = false;

// The file dialog's lists, kept from one dialog to the next.
std::vector<std::string> file_dialog_directories;  // prefixes of the shown directory, then its sub-directories
std::vector<std::string> file_dialog_files;        // names of the files offered
std::vector<std::string> file_dialog_prefixes;     // prefixes of the last directory listed, longest first

kit::random_source planner_random;
