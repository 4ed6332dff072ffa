// The program's global objects, in the order of their construction (destroyed in reverse).
#include "app/menus.h"
#include "app/planner.h"
#include "kit/random_source.h"

Rfn_Planner planner;

kit::menu load_distribution_menu;
kit::menu file_menu;
kit::menu propagation_menu;
kit::menu remove_menu;
kit::menu run_menu;
kit::menu user_distributions_menu;
kit::menu set_menu;

bool quit_requested = false;

kit::random_source planner_random;
