// The File menu's generation dialogs: random base stations, uniform mobile users and mobile users
// from the loaded distribution. Each replaces its list with freshly generated entries, drops the
// current assignment and sets the list's bounding box.
#include "app/dialog_loop.h"
#include "app/planner.h"
#include "kit/panel.h"
#include "maps/terrain.h"
#include "traffic/distribution.h"

namespace {

// Shown when the count is below 1; for an integer count, "greater than 0" and "at least 1" are the
// same test.
constexpr const char* users_count_message = "Number of mobile users must be greater than 0.";
// Shown by activation_check for any percentage outside (0, 100], so 0, negative values and values
// above 100 all give this text.
constexpr const char* activation_message = "Activation percentage must be percentage greater than zero";

}  // namespace

// Accepts a count from 1 to max_generated_users inclusive; each condition reaches checks_pass
// paired with the text for its failure, and both sides are compared as long.
bool Rfn_Planner::user_count_checks(int count) {
  return checks_pass(*this, {
                                {count >= 1, users_count_message},
                                {count <= static_cast<long>(max_generated_users),
                                 at_most_message("Number of mobile users", static_cast<long>(max_generated_users))},
                            });
}

// Open at 0, closed at 100: 0 is refused, while 0.5 and 100 pass.
bool Rfn_Planner::activation_check(double percentage) {
  return checks_pass(*this, {{percentage > 0.0 && percentage <= 100.0, activation_message}});
}

// Fills users over user_region with the receiver settings shared by all generated users;
// street_only comes from the caller, not from users_only_in_street, and terrain may be null here.
void Rfn_Planner::generate_uniform_users(bool street_only) {
  generate_uniform_rx(users, user_region, terrain, street_only, user_height, ebn0_downlink, ebn0_uplink,
                      rx_noise_figure, rx_max_power, rx_min_power, rx_gain, rx_activity_factor, downlink_bit_rate,
                      uplink_bit_rate);
}

// Uses the stored settings: activation_percentage as a fraction from 0 to 1 and
// users_only_in_street. distribution must be non-null; the dialog returns before this when none is
// loaded.
void Rfn_Planner::draw_distributed_users() {
  distribution->generate(users, terrain, activation_percentage, users_only_in_street, user_height, ebn0_downlink,
                         ebn0_uplink, rx_noise_figure, rx_max_power, rx_min_power, rx_gain, rx_activity_factor,
                         downlink_bit_rate, uplink_bit_rate);
}

void Rfn_Planner::generate_distributed_users() {
  draw_distributed_users();
  // The bounding box is the distribution's extent, not the extent of the users actually drawn.
  users_lower_left = distribution->lower_left();
  users_upper_right = distribution->upper_right();
}

void Rfn_Planner::uniform_users_dialog() {
  status(" Set uniform mobile user distribution ...");
  region_values region;
  bool street_only = false;
  // Copies the stored region and street flag into the local values the panel edits; it runs once
  // before the items are built and is also handed to run_dialog.
  auto reload = [&] {
    region.load(user_region);
    street_only = users_only_in_street;
  };
  reload();
  const bool with_terrain = terrain != nullptr;
  kit::panel p("Uniform mobile users distribution");
  region.add_items(p);
  p.int_item("Number of mobile users: ", region.count);
  if (with_terrain) p.bool_item("Mobile users only in street: ", street_only);
  add_dialog_buttons(p, with_terrain);
  run_dialog(
      p, window, reload,
      [&] {
        // Normalised before checking, so the count and terrain checks see the final values; a
        // failed check returns false before anything stored is touched.
        region.normalise();
        if (!user_count_checks(region.count) || !region.on_terrain(terrain, *this)) return false;
        // The assignment's serving list is indexed by user position (see
        // copy_assignment_to_users), so it is dropped before the users are replaced.
        delete_assignment();
        region.store(user_region, users_lower_left, users_upper_right);
        // The street choice holds for this generation only.
        status(" Computing mobile user distribution.");
        generate_uniform_users(street_only);
        return true;
      },
      [&] { region.adjust_to(*terrain); });
}

void Rfn_Planner::distributed_users_dialog() {
  if (distribution == nullptr) {
    message("No receiver distribution file loaded.");
    return;
  }
  status(" Set mobile user distribution ...");
  double percentage = 0;
  bool street_only = false;
  auto reload = [&] {
    // Stored as a fraction, edited as a percentage: 0.25 shows as 25, and the accept step turns 25
    // back into 0.25.
    percentage = 100.0 * activation_percentage;
    street_only = users_only_in_street;
  };
  reload();
  kit::panel p("Mobile users distribution");
  p.double_item("Activation percentage [%]: ", percentage);
  if (terrain != nullptr) p.bool_item("Mobile users only in street: ", street_only);
  add_dialog_buttons(p, false);
  // No terrain-adjust action is passed, matching the false given to add_dialog_buttons.
  run_dialog(p, window, reload, [&] {
    if (!activation_check(percentage)) return false;
    activation_percentage = percentage / 100.0;
    users_only_in_street = street_only;  // unchanged without a terrain: the item is not shown
    delete_assignment();
    status(" Computing mobile user distribution.");
    generate_distributed_users();
    return true;
  });
}

void Rfn_Planner::random_base_stations_dialog() {
  status(" Set random base station distribution ...");
  region_values region;
  // Read once here, not in reload, and never written back to stations_only_on_building: the choice
  // holds for this generation only.
  bool only_on_building = stations_only_on_building;
  auto reload = [&] { region.load(station_region); };
  reload();
  const bool with_terrain = terrain != nullptr;
  kit::panel p("Random base stations");
  region.add_items(p);
  p.int_item("Number of base stations: ", region.count);
  if (with_terrain) p.bool_item("Only on building", only_on_building);
  add_dialog_buttons(p, with_terrain);
  run_dialog(
      p, window, reload,
      [&] {
        // Unlike the user dialog, the raw count is checked before normalise; it must lie from 2 to
        // max_random_stations.
        if (!checks_pass(*this, {
                                    {region.count >= 2, "Number of base stations must be greater than 1."},
                                    {region.count <= max_random_stations,
                                     at_most_message("Number of base stations", max_random_stations)},
                                }))
          return false;
        region.normalise();
        delete_assignment();
        region.store(station_region, stations_lower_left, stations_upper_right);
        status(" Computing base station distribution.");
        // The shared transmitter settings for both generators: height bs_height_over_ground, empty
        // name, number -1 and status tx_usable.
        const Rfn_Tx templ(kit::d3_point(0.0, 0.0, bs_height_over_ground), "", -1, tx_max_power, tx_pilot_power,
                           tx_max_channel_power, tx_gain, tx_noise_figure, orthogonality_factor, tx_usable);
        // Without a terrain the region is not checked against one and stations are placed by
        // generate_random_tx alone.
        if (!with_terrain) {
          generate_random_tx(templ, station_region, stations);
          return true;
        }
        // A refused region stays stored and the assignment stays dropped; the stations stay.
        if (!region.on_terrain(terrain, *this)) return false;
        generate_random_tx_on_terrain(templ, station_region, *terrain, only_on_building, bs_height_over_building,
                                      stations);
        return true;
      },
      [&] { region.adjust_to(*terrain); });
}
