// The Set menu's parameter dialogs: UMTS parameters, heights, propagation model, simple and
// Xia-Bertoni propagation parameters, search parameters. Each edits working copies in display
// units and stores them only once every check has passed; fields in dB and dBmW are checked last,
// against the range whose linear values stay finite and above zero.
#include <array>
#include <string>
#include <vector>

#include "app/dialog_loop.h"
#include "app/globals.h"
#include "app/planner.h"
#include "kit/panel.h"

namespace {

// How a parameter is shown in its dialog: as_is shows the stored value unchanged, the other three
// convert between the stored value and dB, dBmW or percent.
enum class unit { as_is, db, dbmw, percent };

// Turns a stored parameter into the value a field shows; the as_is case breaks out of the switch
// and returns v untouched.
double shown(double v, unit u) {
  switch (u) {
    case unit::db: return to_db(v);
    case unit::dbmw: return to_dbmw(v);
    case unit::percent: return to_percent(v);
    case unit::as_is: break;
  }
  return v;
}

// Picks the fields that get the decibel range check, which runs only after every other check of
// the dialog has passed.
bool in_decibels(unit u) { return u == unit::db || u == unit::dbmw; }

// The inverse of shown, applied only when a dialog stores its working values.
double stored(double s, unit u) {
  switch (u) {
    case unit::db: return from_db(s);
    case unit::dbmw: return from_dbmw(s);
    case unit::percent: return from_percent(s);
    case unit::as_is: break;
  }
  return s;
}

// A real field of a dialog: its label, the parameter it edits and the unit it shows.
struct real_field {
  const char* label;
  // A pointer to a member, so one loop can read and write every parameter through this->*member.
  double Rfn_PlannerParameters::*member;
  unit shown_in;
};

// The items of "Set UMTS parameters", in their order.
enum umts_item {
  // The enumerators index both the working array and umts_fields, so their order must match the
  // table's entries; umts_items is the count that sizes both.
  umts_ebn0_dl, umts_ebn0_ul, umts_dl_rate, umts_ul_rate, umts_tx_gain, umts_tx_noise_figure, umts_tx_max,
  umts_tx_pilot, umts_tx_channel, umts_orthogonality, umts_rx_gain, umts_rx_noise_figure, umts_rx_max, umts_rx_min,
  umts_activity, umts_frequency, umts_bandwidth, umts_temperature, umts_items
};

using P = Rfn_PlannerParameters;
// Entry k describes item k of umts_item; a real_field for the UMTS dialog, read in this order to
// build the panel and to store the results.
constexpr std::array<real_field, umts_items> umts_fields = {{
    {"Eb/N0 downlink [dB]: ", &P::ebn0_downlink, unit::db},
    {"Eb/N0 uplink [dB]: ", &P::ebn0_uplink, unit::db},
    {"Downlink bit rate [Kbit/s]: ", &P::downlink_bit_rate, unit::as_is},
    {"Uplink bit rate [Kbit/s]: ", &P::uplink_bit_rate, unit::as_is},
    {"Tx effective gain [dBi]: ", &P::tx_gain, unit::db},
    {"Tx noise figure [dB]: ", &P::tx_noise_figure, unit::db},
    {"Tx max. power [W]: ", &P::tx_max_power, unit::as_is},
    {"Tx pilot power [W]: ", &P::tx_pilot_power, unit::as_is},
    {"Tx max. channel power [W]: ", &P::tx_max_channel_power, unit::as_is},
    {"Orthogonality factor [%]: ", &P::orthogonality_factor, unit::percent},
    {"Rx effective gain [dBi]: ", &P::rx_gain, unit::db},
    {"Rx noise figure [dB]: ", &P::rx_noise_figure, unit::db},
    {"Rx max. power [dBmW]: ", &P::rx_max_power, unit::dbmw},
    {"Rx min. power [dBmW]: ", &P::rx_min_power, unit::dbmw},
    {"Rx activity factor [%]: ", &P::rx_activity_factor, unit::percent},
    {"Frequency [GHz]: ", &P::frequency, unit::as_is},
    {"UMTS bandwidth [MHz]: ", &P::bandwidth, unit::as_is},
    {"Temperature [\xC2\xB0" "C]: ", &P::temperature, unit::as_is},  // UTF-8 degree sign
}};

}  // namespace

void Rfn_Planner::umts_parameters_dialog() {
  status(" Set UMTS parameters ...");
  // Indexed by umts_item, e.g. w[umts_activity] holds the activity factor as a percentage such as
  // 50.
  std::array<double, umts_items> w{};  // working values, in display units
  // The same lambda fills w now and is handed to run_dialog, so the working values can be rebuilt
  // from the stored parameters.
  auto reload = [&] {
    for (std::size_t k = 0; k < umts_items; ++k) w[k] = shown(this->*umts_fields[k].member, umts_fields[k].shown_in);
  };
  reload();
  kit::panel p("Set UMTS parameters");
  // Each panel item edits w[k], which the check lambda below reads.
  for (std::size_t k = 0; k < umts_items; ++k) p.double_item(umts_fields[k].label, w[k]);
  add_dialog_buttons(p, false);
  // The accept step: it returns false as soon as a check group fails, before any parameter is
  // written, and true once everything is stored.
  run_dialog(p, window, reload, [&] {
    // Both are checked in percent as shown, so 100 is allowed and 0 is not.
    const double activity = w[umts_activity], orthogonality = w[umts_orthogonality];
    // The limit -273.18 is in degrees Celsius as the field shows it; the power difference is in
    // watts, e.g. max 20 and pilot 2 passes, pilot 20 fails.
    if (!checks_pass(*this, {
            {activity > 0.0 && activity <= 100.0, "Activity factor must be percentage greater than 0."},
            {w[umts_frequency] > 0.0, "Tx frequency must be greater than 0."},
            {w[umts_ul_rate] > 0.0, "UL bit rate must be greater than 0."},
            {w[umts_bandwidth] > 0.0, "UMTS bandwidth must be greater than 0."},
            {w[umts_temperature] >= -273.18, "Temperature must be valid."},
            {w[umts_tx_max] > 0.0, "Tx max. power must be greater than 0."},
            {w[umts_tx_pilot] >= 0.0, "Tx pilot power must be positive."},
            {w[umts_tx_max] - w[umts_tx_pilot] > 0.0, "Tx max. power minus tx pilot power must be positive."},
            {w[umts_tx_channel] > 0.0, "Tx max. channel power must be positive."},
            {orthogonality > 0.0 && orthogonality <= 100.0,
             "Orthogonality factor must be percentage greater than 0."},
            {w[umts_dl_rate] > 0.0, "DL bit rate must be positive."},
        }))
      return false;
    // Then the dB and dBmW fields, in item order.
    std::vector<dialog_check> ranges;
    // Collects the eight dB and dBmW fields in item order, from Eb/N0 downlink to Rx min. power,
    // each checked against the range of finite, positive linear values.
    for (std::size_t k = 0; k < umts_items; ++k)
      if (in_decibels(umts_fields[k].shown_in)) ranges.push_back(decibel_field_check(umts_fields[k].label, w[k]));
    if (!checks_pass(*this, ranges)) return false;
    // Converts back to stored units only now, so a rejected dialog leaves every parameter as it
    // was.
    for (std::size_t k = 0; k < umts_items; ++k) this->*umts_fields[k].member = stored(w[k], umts_fields[k].shown_in);
    return true;
  });
}

void Rfn_Planner::heights_dialog() {
  status(" Set heights ...");
  // Working copies; the globals change only in the accept step.
  double user_h = 0, over_ground = 0, over_building = 0;
  int radius = 0;
  auto reload = [&] {
    user_h = user_height;
    over_ground = bs_height_over_ground;
    over_building = bs_height_over_building;
    radius = visualization_radius;
  };
  reload();
  kit::panel p("Set heights");
  p.double_item("Mobile user height [m]: ", user_h);
  p.double_item("Base station height over ground [m]: ", over_ground);
  p.double_item("Base station height over building [m]: ", over_building);
  p.int_item("Visualization radius [.]: ", radius);
  add_dialog_buttons(p, false);
  run_dialog(p, window, reload, [&] {
    if (!checks_pass(*this, {
            {over_ground > 0.0, "Base station height over ground must be greater than 0."},
            {over_building > 0.0, "Base station height over building must be greater than 0."},
            {user_h > 0.0, "Mobile user height must be greater than 0."},
            {radius > 0, "Visualization radius must be greater than 0."},
        }))
      return false;
    // Reached only after all four values passed their checks.
    user_height = user_h;
    bs_height_over_ground = over_ground;
    bs_height_over_building = over_building;
    visualization_radius = radius;
    return true;
  });
}

void Rfn_Planner::propagation_model_dialog() {
  status(" Set propagation model ...");
  int model = 0;
  auto reload = [&] { model = propagation_model; };
  reload();
  kit::panel p("Set propagation model");
  // The choice index is stored as the model number: 0 for Simple, 1 for XiaBertoni.
  p.choice_item("Propagation model: ", model, "Simple", "XiaBertoni");
  add_dialog_buttons(p, false);
  // With no checks, any chosen index is accepted.
  run_dialog(p, window, reload, [&] {
    propagation_model = model;
    return true;
  });
}

void Rfn_Planner::simple_parameters_dialog() {
  status(" Set simple propagation parameters ...");
  double constant = 0, factor = 0;
  auto reload = [&] {
    constant = simple_pathloss_constant;
    factor = simple_pathloss_factor;
  };
  reload();
  kit::panel p("Set simple propagation parameters");
  p.double_item("Pathloss constant [dB]: ", constant);
  p.double_item("Pathloss factor [dB/lg(m)]: ", factor);
  add_dialog_buttons(p, false);
  // Both values are stored unchecked, so negative or zero values are kept as entered.
  run_dialog(p, window, reload, [&] {
    simple_pathloss_constant = constant;
    simple_pathloss_factor = factor;
    return true;
  });
}

void Rfn_Planner::xia_bertoni_parameters_dialog() {
  status(" Set Xia-Bertoni parameters ...");
  double linear = 0, exponent = 0, height_tol = 0, radius = 0, far_constant = 0, far_factor = 0, indoor_db = 0;
  int averaging = 0;
  auto reload = [&] {
    linear = lmsd_linear_constant;
    exponent = lmsd_exponent;
    // Checked below to lie within 0 to 1.
    height_tol = height_tolerance;  // a fraction, shown as such
    radius = max_cell_radius;
    far_constant = far_pathloss_constant;
    far_factor = far_pathloss_factor;
    // Shown in dB and turned back to a linear factor with from_db when stored.
    indoor_db = to_db(indoor_attenuation);
    averaging = geometric_averaging ? 1 : 0;
  };
  reload();
  kit::panel p("Set Xia-Bertoni parameters");
  p.double_item("Linear constant Lmsd: ", linear);
  p.double_item("Exponent constant Lmsd: ", exponent);
  p.double_item("Tolerance for height [%]: ", height_tol);
  p.double_item("Maximum cell radius [m]: ", radius);
  p.double_item("Far distance pathloss constant [dB]: ", far_constant);
  p.double_item("Far distance pathloss factor [dB/lg(m)]: ", far_factor);
  // Kept in a string so the decibel check reports the same label the field shows.
  const std::string indoor_label = "Indoor attenuation [dB]: ";
  p.double_item(indoor_label, indoor_db);
  // Index 0 is "avg", 1 is "geo"; stored as a bool, true for geo.
  p.choice_item("Averaging method: ", averaging, std::vector<std::string>{"avg", "geo"});
  add_dialog_buttons(p, false);
  run_dialog(p, window, reload, [&] {
    // The exponent and the two far-distance values carry no check and are stored as entered.
    if (!checks_pass(*this, {
            {linear > 0.0, "Linear constant must be greater than 0."},
            {height_tol >= 0.0 && height_tol <= 1.0, "Tolerance must be value in [0..1]."},
            {radius > 0.0, "Maximum cell radius must be greater than 0."},
            decibel_field_check(indoor_label, indoor_db),
        }))
      return false;
    lmsd_linear_constant = linear;
    lmsd_exponent = exponent;
    height_tolerance = height_tol;
    max_cell_radius = radius;
    far_pathloss_constant = far_constant;
    far_pathloss_factor = far_factor;
    indoor_attenuation = from_db(indoor_db);
    geometric_averaging = averaging != 0;
    return true;
  });
}

void Rfn_Planner::search_parameters_dialog() {
  status(" Set search parameters ...");
  int iterations = 0, stagnation = 0, objective = 0, generations = 0, population = 0, algorithm = 0;
  double tolerance_db = 0;
  bool validate = false;
  auto reload = [&] {
    iterations = max_iterations;
    stagnation = max_stagnation;
    // The tolerance is edited in dB and stored linear through from_db.
    tolerance_db = to_db(tolerance);
    validate = validate_downlink;
    objective = rx_objective;
    generations = ga_search.generations;
    population = ga_search.population_size;
    algorithm = search_algorithm;
  };
  reload();
  kit::panel p("Set search parameters");
  p.int_item("Max. iterations: ", iterations);
  p.int_item("Max. stagnation: ", stagnation);
  const std::string tolerance_label = "Tolerance [dB]: ";
  p.double_item(tolerance_label, tolerance_db);
  p.bool_item("Validate Downlink: ", validate);
  p.choice_item("Rx objective: ", objective, std::vector<std::string>{"PS", "MP"});
  p.int_item("Number of generations: ", generations);
  p.int_item("Population size: ", population);
  p.choice_item("Algorithm: ", algorithm, "HBB", "GA");
  add_dialog_buttons(p, false);
  run_dialog(p, window, reload, [&] {
    if (!checks_pass(*this, {
            {iterations > 0, "Max. iteration number must be greater than 0."},
            {stagnation >= 0 && stagnation < 32, "Max. stagnation number must be positive and less than 32."},
            {population > 0, "Size of population must be greater than cero."},
            {population <= max_ga_population_size,
             at_most_message("Size of population", max_ga_population_size)},
            {generations > 0, "Number of generations must be greater than cero."},
            {generations <= max_ga_generations, at_most_message("Number of generations", max_ga_generations)},
            decibel_field_check(tolerance_label, tolerance_db),
        }))
      return false;
    max_iterations = iterations;
    max_stagnation = stagnation;
    // The dB tolerance has passed its range check, so the linear value is finite and above zero.
    tolerance = from_db(tolerance_db);
    validate_downlink = validate;
    rx_objective = objective;
    ga_search.generations = generations;
    ga_search.population_size = population;
    search_algorithm = algorithm;
    return true;
  });
}
