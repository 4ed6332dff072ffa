#pragma once
// The main window's menus and the callbacks of the bar buttons and menu entries.
#include "kit/menu.h"

namespace kit {
class window;
}

// The seven menus of the main window (defined with the other global objects).
extern kit::menu load_distribution_menu;
extern kit::menu file_menu;
extern kit::menu propagation_menu;
extern kit::menu remove_menu;
extern kit::menu run_menu;
extern kit::menu user_distributions_menu;
extern kit::menu set_menu;

// Fills the menus and the bar of w ("About", "File", "Set", "Run", "Exit", "Help"), turns the
// bar into a menu bar, shows w at the top right of the screen and sets x from 0 to 100.
void build_menus(kit::window& w);

// Fill the File, Set and Run menus with their sub-menus (once: a filled menu stays as it is).
void fill_file_menu();
void fill_set_menu();
void fill_run_menu();

// The bar buttons "About", "Exit" and "Help" (also the File menu's "About" and "Exit"). In a
// namespace of their own: the C library declares an on_exit of its own.
namespace app {
void on_exit(int);
void on_help(int);
void on_about(int);
}  // namespace app

// The about notice and the help text.
extern const char* const about_text;
extern const char* const help_text;
