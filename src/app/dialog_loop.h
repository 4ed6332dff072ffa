#pragma once
// The frame every dialog of the controller follows: working values in display units, the buttons
// "Ok" (focus), "Cancel", "Reset" and, with a terrain, "Adjust", the first failing check's
// message, and the region items shared by the generation dialogs and the best-set dialog.
#include <functional>
#include <string>
#include <vector>

#include "kit/point.h"

namespace kit {
class panel;
class window;
class services;
}  // namespace kit
class Rfn_RandomPoints;
class Rfn_Terrain;

enum dialog_button { button_ok = 0, button_cancel = 1, button_reset = 2, button_adjust = 3 };

// Display units: shown value s of a stored value v and back.
double to_db(double v);          // s = 10 log10(v)
double from_db(double s);        // v = 10^(0.1 s)
double to_dbmw(double v);        // s = 10 log10(v) + 30, v in W
double from_dbmw(double s);      // v = 10^(0.1 (s - 30))
double to_percent(double v);     // s = 100 v
double from_percent(double s);   // v = 0.01 s

// Adds "Ok" (focus button), "Cancel", "Reset" and, when with_adjust, "Adjust".
void add_dialog_buttons(kit::panel& p, bool with_adjust);

// Opens p over parent until the dialog ends. "Reset" runs reload and reopens; "Adjust" runs
// adjust (when given) and reopens; "Ok" runs accept, which checks the working values, stores
// them and returns true, or shows a message and returns false to reopen. Any other result
// ends the loop. True when "Ok" was accepted.
bool run_dialog(kit::panel& p, kit::window* parent, const std::function<void()>& reload,
                const std::function<bool()>& accept, const std::function<void()>& adjust = {});

// One row of a dialog's check table: the check passed, else its message.
struct dialog_check {
  bool passed;
  std::string message;
};
// Shows the message of the first failed check through the services; true when all passed.
bool checks_pass(kit::services& out, const std::vector<dialog_check>& checks);

// The range check of a field shown in dB or dBmW, from its label and working value: the value
// must lie within +-decibel_field_limit, so that the stored linear value is finite and above zero.
dialog_check decibel_field_check(const std::string& label, double shown);

// The message of an upper bound of a count, e.g. "Number of mobile users must be at most 1000000."
std::string at_most_message(const char* what, long bound);

// Exchanges a and b.
void swap_doubles(double& a, double& b);

// Working values of a sampler's rectangle and count, shown and stored as is.
struct region_values {
  double xmin = 0.0;
  double xmax = 0.0;
  double ymin = 0.0;
  double ymax = 0.0;
  int count = 0;

  void load(const Rfn_RandomPoints& sampler);
  // Writes the four bounds and the count into the sampler (its polygon and random sources
  // stay) and the rectangle's corners into the bounding box of what it generates.
  void store(Rfn_RandomPoints& sampler, kit::point& lower_left, kit::point& upper_right) const;
  // The four real fields "Min. X-coordinate [m]: " ... "Max. Y-coordinate [m]: ".
  void add_items(kit::panel& p);
  // Swaps inverted bounds; equal bounds are widened by 100 m upwards.
  void normalise();
  // The cell-centre bounds of the terrain's height field.
  void adjust_to(const Rfn_Terrain& terrain);
  // The closed test of the rectangle against the terrain's overlap grid, passed without a
  // terrain; shows the message when it fails.
  bool on_terrain(const Rfn_Terrain* terrain, kit::services& out) const;
};
