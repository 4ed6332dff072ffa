// The Set menu's parameter dialogs: UMTS parameters, heights, propagation model, simple and
// Xia-Bertoni propagation parameters, search parameters. Each edits working copies in display
// units and stores them only once every check has passed.
#include <string>
#include <vector>

#include "app/dialog_loop.h"
#include "app/planner.h"
#include "kit/panel.h"
#include "search/ga_search.h"

void Rfn_Planner::umts_parameters_dialog() {
  status(" Set UMTS parameters ...");
  double ebn0_dl = 0, ebn0_ul = 0, dl_rate = 0, ul_rate = 0, tx_gain_db = 0, tx_nf_db = 0, tx_max = 0,
         tx_pilot = 0, tx_channel = 0, orthogonality = 0, rx_gain_db = 0, rx_nf_db = 0, rx_max_dbmw = 0,
         rx_min_dbmw = 0, activity = 0, freq = 0, band = 0, temp = 0;
  auto reload = [&] {
    ebn0_dl = to_db(ebn0_downlink);
    ebn0_ul = to_db(ebn0_uplink);
    dl_rate = downlink_bit_rate;
    ul_rate = uplink_bit_rate;
    tx_gain_db = to_db(tx_gain);
    tx_nf_db = to_db(tx_noise_figure);
    tx_max = tx_max_power;
    tx_pilot = tx_pilot_power;
    tx_channel = tx_max_channel_power;
    orthogonality = to_percent(orthogonality_factor);
    rx_gain_db = to_db(rx_gain);
    rx_nf_db = to_db(rx_noise_figure);
    rx_max_dbmw = to_dbmw(rx_max_power);
    rx_min_dbmw = to_dbmw(rx_min_power);
    activity = to_percent(rx_activity_factor);
    freq = frequency;
    band = bandwidth;
    temp = temperature;
  };
  reload();
  kit::panel p("Set UMTS parameters");
  p.double_item("Eb/N0 downlink [dB]: ", ebn0_dl);
  p.double_item("Eb/N0 uplink [dB]: ", ebn0_ul);
  p.double_item("Downlink bit rate [Kbit/s]: ", dl_rate);
  p.double_item("Uplink bit rate [Kbit/s]: ", ul_rate);
  p.double_item("Tx effective gain [dBi]: ", tx_gain_db);
  p.double_item("Tx noise figure [dB]: ", tx_nf_db);
  p.double_item("Tx max. power [W]: ", tx_max);
  p.double_item("Tx pilot power [W]: ", tx_pilot);
  p.double_item("Tx max. channel power [W]: ", tx_channel);
  p.double_item("Orthogonality factor [%]: ", orthogonality);
  p.double_item("Rx effective gain [dBi]: ", rx_gain_db);
  p.double_item("Rx noise figure [dB]: ", rx_nf_db);
  p.double_item("Rx max. power [dBmW]: ", rx_max_dbmw);
  p.double_item("Rx min. power [dBmW]: ", rx_min_dbmw);
  p.double_item("Rx activity factor [%]: ", activity);
  p.double_item("Frequency [GHz]: ", freq);
  p.double_item("UMTS bandwidth [MHz]: ", band);
  p.double_item("Temperature [\xB0" "C]: ", temp);  // Latin-1 degree sign
  add_dialog_buttons(p, false);
  run_dialog(p, window, reload, [&] {
    if (!checks_pass(*this, {
            {activity > 0.0 && activity <= 100.0, "Activity factor must be percentage greater than 0."},
            {freq > 0.0, "Tx frequency must be greater than 0."},
            {ul_rate > 0.0, "UL bit rate must be greater than 0."},
            {band > 0.0, "UMTS bandwidth must be greater than 0."},
            {temp >= -273.18, "Temperature must be valid."},
            {tx_max > 0.0, "Tx max. power must be greater than 0."},
            {tx_pilot >= 0.0, "Tx pilot power must be positive."},
            {tx_max - tx_pilot > 0.0, "Tx max. power minus tx pilot power must be positive."},
            {tx_channel > 0.0, "Tx max. channel power must be positive."},
            {orthogonality > 0.0 && orthogonality <= 100.0,
             "Orthogonality factor must be percentage greater than 0."},
            {dl_rate > 0.0, "DL bit rate must be positive."},
        }))
      return false;
    ebn0_downlink = from_db(ebn0_dl);
    ebn0_uplink = from_db(ebn0_ul);
    downlink_bit_rate = dl_rate;
    uplink_bit_rate = ul_rate;
    tx_gain = from_db(tx_gain_db);
    tx_noise_figure = from_db(tx_nf_db);
    tx_max_power = tx_max;
    tx_pilot_power = tx_pilot;
    tx_max_channel_power = tx_channel;
    orthogonality_factor = from_percent(orthogonality);
    rx_gain = from_db(rx_gain_db);
    rx_noise_figure = from_db(rx_nf_db);
    rx_max_power = from_dbmw(rx_max_dbmw);
    rx_min_power = from_dbmw(rx_min_dbmw);
    rx_activity_factor = from_percent(activity);
    frequency = freq;
    bandwidth = band;
    temperature = temp;
    return true;
  });
}

void Rfn_Planner::heights_dialog() {
  status(" Set heights ...");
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
  p.choice_item("Propagation model: ", model, "Simple", "XiaBertoni");
  add_dialog_buttons(p, false);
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
    height_tol = height_tolerance;  // a fraction, shown as such
    radius = max_cell_radius;
    far_constant = far_pathloss_constant;
    far_factor = far_pathloss_factor;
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
  p.double_item("Indoor attenuation [dB]: ", indoor_db);
  p.choice_item("Averaging method: ", averaging, std::vector<std::string>{"avg", "geo"});
  add_dialog_buttons(p, false);
  run_dialog(p, window, reload, [&] {
    if (!checks_pass(*this, {
            {linear > 0.0, "Linear constant must be greater than 0."},
            {height_tol >= 0.0 && height_tol <= 1.0, "Tolerance must be value in [0..1]."},
            {radius > 0.0, "Maximum cell radius must be greater than 0."},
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
  p.double_item("Tolerance [dB]: ", tolerance_db);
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
        }))
      return false;
    max_iterations = iterations;
    max_stagnation = stagnation;
    tolerance = from_db(tolerance_db);
    validate_downlink = validate;
    rx_objective = objective;
    ga_search.generations = generations;
    ga_search.population_size = population;
    search_algorithm = algorithm;
    return true;
  });
}
