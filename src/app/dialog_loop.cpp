/*
 * Implements the helpers that every controller dialog shares. The unit conversions map stored
 * values to the values shown in the dialog and back. The button set and run_dialog drive one panel
 * until "Ok" is accepted or the dialog ends, and checks_pass reports the first failed row of a
 * check table. region_values carries a sampler's rectangle and count between the sampler, the
 * panel and the terrain. A dialog calls load, then add_items, then run_dialog, and its accept step
 * runs normalise, the checks, on_terrain and store.
 */
#include "app/dialog_loop.h"

#include <cmath>
#include <utility>

#include "kit/format.h"
#include "kit/panel.h"
#include "kit/services.h"
#include "maps/terrain.h"
#include "network/decibel_field.h"
#include "network/random_points.h"

// Worked values: to_db(100) = 20 and from_db(20) = 100; to_dbmw(1 W) = 30 and from_dbmw(30) = 1 W.
// A v of zero makes log10 return minus infinity.
double to_db(double v) { return 10.0 * std::log10(v); }
double from_db(double s) { return std::pow(10.0, 0.1 * s); }
double to_dbmw(double v) { return 10.0 * std::log10(v) + 30.0; }
double from_dbmw(double s) { return std::pow(10.0, 0.1 * (s - 30.0)); }
double to_percent(double v) { return 100.0 * v; }
double from_percent(double s) { return 0.01 * s; }

void add_dialog_buttons(kit::panel& p, bool with_adjust) {
  p.fbutton("Ok", button_ok);
  p.button("Cancel", button_cancel);
  p.button("Reset", button_reset);
  if (with_adjust) p.button("Adjust", button_adjust);
}

bool run_dialog(kit::panel& p, kit::window* parent, const std::function<void()>& reload,
                const std::function<bool()>& accept, const std::function<void()>& adjust) {
  // "Reset" and "Adjust" reopen the same panel, and a refused "Ok" also reopens it with the
  // working values kept. "Adjust" pressed without an adjust function falls through to the final
  // branch and ends the dialog with false.
  for (;;) {
    const int pressed = p.open(parent);
    if (pressed == button_reset) {
      reload();
    } else if (pressed == button_adjust && adjust) {
      adjust();
    } else if (pressed == button_ok) {
      if (accept()) return true;
    } else {
      return false;
    }
  }
}

// Every condition in the table is evaluated when the vector is built, but only the first failing
// row's message is shown. An empty table passes.
bool checks_pass(kit::services& out, const std::vector<dialog_check>& checks) {
  for (const dialog_check& c : checks) {
    if (!c.passed) {
      out.message(c.message);
      return false;
    }
  }
  return true;
}

dialog_check decibel_field_check(const std::string& label, double shown) {
  return {decibel_field_in_range(shown), decibel_field_range_message(label)};
}

// For example, ("Number of search tries", 50) gives "Number of search tries must be at most 50.".
std::string at_most_message(const char* what, long bound) {
  return std::string(what) + " must be at most " + kit::format("%ld", bound) + ".";
}

void swap_doubles(double& a, double& b) { std::swap(a, b); }

// Copies the sampler's bounds and count unchanged; store writes them back.
void region_values::load(const Rfn_RandomPoints& sampler) {
  xmin = sampler.xmin;
  xmax = sampler.xmax;
  ymin = sampler.ymin;
  ymax = sampler.ymax;
  count = sampler.count;
}

void region_values::store(Rfn_RandomPoints& sampler, kit::point& lower_left, kit::point& upper_right) const {
  lower_left = kit::point(xmin, ymin);
  upper_right = kit::point(xmax, ymax);
  sampler.xmin = xmin;
  sampler.xmax = xmax;
  sampler.ymin = ymin;
  sampler.ymax = ymax;
  sampler.count = count;
}

void region_values::add_items(kit::panel& p) {
  p.double_item("Min. X-coordinate [m]: ", xmin);
  p.double_item("Max. X-coordinate [m]: ", xmax);
  p.double_item("Min. Y-coordinate [m]: ", ymin);
  p.double_item("Max. Y-coordinate [m]: ", ymax);
}

// Swapping comes before the equality test on each axis. Bounds 500 and 200 become 200 and 500,
// while 300 and 300 become 300 and 400.
void region_values::normalise() {
  // A rectangle of zero width would give every sampled point the same coordinate.
  constexpr double widening = 100.0;  // [m]
  if (xmin > xmax) swap_doubles(xmin, xmax);
  if (xmin == xmax) xmax += widening;
  if (ymin > ymax) swap_doubles(ymin, ymax);
  if (ymin == ymax) ymax += widening;
}

// Only the bounds change; count keeps the value the user entered.
void region_values::adjust_to(const Rfn_Terrain& terrain) {
  const Rfn_Grid& g = terrain.grid();
  xmin = g.xmin;
  xmax = g.xmax;
  ymin = g.ymin;
  ymax = g.ymax;
}

bool region_values::on_terrain(const Rfn_Terrain* terrain, kit::services& out) const {
  // A null terrain passes without a message.
  if (terrain == nullptr || terrain->overlap.overlaps(xmin, ymin, xmax, ymax)) return true;
  out.message("Terrain does not overlap selected region.");
  return false;
}
