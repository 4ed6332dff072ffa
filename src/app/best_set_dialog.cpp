// The Set menu's best-set dialog: the settings of the best-set search together with those from
// which users are generated; "Ok" regenerates the users. Without a loaded distribution the users
// are uniform in a region, with one they come from the distribution.
#include "app/dialog_loop.h"
#include "app/planner.h"
#include "kit/panel.h"
#include "maps/terrain.h"
#include "traffic/distribution.h"

// Rows are listed in the order they are reported. With tries = 0, only "Number of search tries
// must be greater than 0." is shown. The requirement is a percentage, so 0 and 100 both pass.
bool Rfn_Planner::best_set_tries_checks(int tries, int validations, double requirement) {
  return checks_pass(*this, {
                                {tries >= 1, "Number of search tries must be greater than 0."},
                                {tries <= max_best_set_tries,
                                 at_most_message("Number of search tries", max_best_set_tries)},
                                {validations >= 1, "Number of validation tries must be greater than 0."},
                                {validations <= max_best_set_tries,
                                 at_most_message("Number of validation tries", max_best_set_tries)},
                                {requirement >= 0.0 && requirement <= 100.0,
                                 "Validation requirement must be percentage."},
                            });
}

void Rfn_Planner::best_set_parameters_dialog() {
  status(" Set best-set parameters ...");
  // These flags decide which items the panel shows, whether "Adjust" is offered, and which accept
  // step runs.
  const bool with_distribution = distribution != nullptr;
  const bool with_terrain = terrain != nullptr;
  region_values region;
  int tries = 0, validations = 0;
  double requirement = 0, percentage = 0;
  bool street_only = false;
  // Used at start-up and on "Reset". Stored fractions are shown as percentages, so a
  // validation_requirement of 0.95 appears as 95.
  auto reload = [&] {
    region.load(user_region);
    tries = search_tries;
    validations = validation_tries;
    requirement = 100.0 * validation_requirement;
    percentage = 100.0 * activation_percentage;
    street_only = users_only_in_street;
  };
  reload();
  kit::panel p("Set best-set parameters");
  if (with_distribution) {
    p.double_item("Activation percentage [%]: ", percentage);
    // The street-only item needs a terrain, so with a distribution but no terrain it is not
    // offered.
    if (with_terrain) p.bool_item("Mobile users only in street: ", street_only);
  } else {
    region.add_items(p);
    p.int_item("Number of mobile users: ", region.count);
  }
  p.int_item("Number of search tries: ", tries);
  p.int_item("Number of validation tries: ", validations);
  p.double_item("Validation requirement [%]: ", requirement);
  // "Adjust" is offered only in the uniform case with a terrain, which is the only case that
  // passes an adjust function dereferencing terrain.
  add_dialog_buttons(p, with_terrain && !with_distribution);

  // Converts the percentage back to a fraction, so 95 becomes 0.95.
  auto store_tries = [&] {
    search_tries = tries;
    validation_tries = validations;
    validation_requirement = requirement / 100.0;
  };
  auto accept_uniform = [&] {
    // The bounds are normalised before the checks, so the checks and the overlap test see the
    // swapped or widened rectangle.
    region.normalise();
    if (!user_count_checks(region.count) || !best_set_tries_checks(tries, validations, requirement) ||
        !region.on_terrain(terrain, *this))
      return false;
    // The old assignment is deleted before the regions and users are replaced, and only after all
    // checks have passed.
    delete_assignment();
    region.store(user_region, users_lower_left, users_upper_right);
    store_tries();
    // This passes the stored users_only_in_street flag; the uniform branch never changes it.
    generate_uniform_users(users_only_in_street);
    return true;
  };
  auto accept_distributed = [&] {
    if (!activation_check(percentage) || !best_set_tries_checks(tries, validations, requirement)) return false;
    delete_assignment();
    // A shown 25 is stored as 0.25.
    activation_percentage = percentage / 100.0;
    store_tries();
    users_only_in_street = street_only;  // unchanged without a terrain: the item is not shown
    generate_distributed_users();
    return true;
  };
  if (with_distribution) {
    run_dialog(p, window, reload, accept_distributed);
  } else {
    run_dialog(p, window, reload, accept_uniform, [&] { region.adjust_to(*terrain); });
  }
}
