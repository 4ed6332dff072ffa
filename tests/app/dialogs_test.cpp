// The controller's dialogs on the scripted window-kit backend: the parameter dialogs of the Set
// menu, the generation dialogs of the File menu and the best-set dialog, each with its checks,
// stored values, "Reset" and, for the generation dialogs, regions, "Adjust" and the overlap test.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/dialog_loop.h"
#include "app/globals.h"
#include "app/planner.h"
#include "engine/assignment.h"
#include "engine/link_data.h"
#include "kit/random_source.h"
#include "kit/scripted_backend.h"
#include "kit/window.h"
#include "maps/terrain.h"
#include "network/station.h"
#include "network/station_panel.h"
#include "support/scripted_test.h"
#include "support/terrain_files.h"
#include "support/transcript.h"
#include "traffic/distribution.h"

namespace fs = std::filesystem;

namespace {

using Dialog = void (Rfn_Planner::*)();

// A distribution that only notes how it was asked to generate, and gives two users.
class NotingDistribution : public Rfn_RxDistribution {
 public:
  // Records the arguments of one generate call, so that a test can see which settings a dialog
  // passed on.
  struct Call {
    const Rfn_Terrain* terrain;
    double scale;
    bool street_only;
    std::vector<double> values;  // height, then the nine user parameters
  };
  // Holds one entry per generate call, in call order. Refused dialogs add none, so the size also
  // counts the accepted generations.
  std::vector<Call> calls;

  // Drawing does nothing here; the tests look only at the generate calls.
  void display(kit::window*, bool, int, int, int, int) override {}
  void draw(kit::window*, const kit::color&) override {}
  // Records the call and then always leaves exactly two default users in out. This is why a dialog
  // that generates from this distribution ends with two users.
  void generate(std::list<Rfn_Rx>& out, const Rfn_Terrain* terrain, double scale, bool street_only, double height,
                double ebn0_dl, double ebn0_ul, double nf, double max_p, double min_p, double gain, double activity,
                double dl, double ul) override {
    calls.push_back({terrain, scale, street_only, {height, ebn0_dl, ebn0_ul, nf, max_p, min_p, gain, activity, dl, ul}});
    out.clear();
    out.resize(2);
  }
  // Together with upper_right, this gives a fixed area that the tests expect to find again as the
  // users' box after generation.
  kit::point lower_left() const override { return {-50.0, 10.0}; }
  kit::point upper_right() const override { return {950.0, 1210.0}; }

 protected:
  std::unique_ptr<Rfn_GenerationUnits> generation_units() const override { return nullptr; }
  // Returns the member source, which is seeded with 1; it is mutable so that this const method can
  // hand it out.
  kit::random_source& chance_source() const override { return source_; }

 private:
  mutable kit::random_source source_{1};
};

// The user parameters in the order every user generator takes them.
std::vector<double> user_parameters(const Rfn_Planner& p) {
  // The order here matches the values of NotingDistribution::Call and the user fields checked in
  // the region test. One vector comparison therefore catches a value that is missing or passed in
  // the wrong place.
  return {p.user_height,  p.ebn0_downlink, p.ebn0_uplink,        p.rx_noise_figure,   p.rx_max_power,
          p.rx_min_power, p.rx_gain,       p.rx_activity_factor, p.downlink_bit_rate, p.uplink_bit_rate};
}

// Everything a parameter dialog may store, ints and flags as numbers.
std::vector<double> parameter_members(const Rfn_Planner& p) {
  // A snapshot of every stored parameter. Comparing two snapshots proves that a refused dialog
  // stored nothing. It includes the global ga_search counts because the search dialog writes to
  // them as well.
  return {p.ebn0_downlink, p.ebn0_uplink, p.downlink_bit_rate, p.uplink_bit_rate, p.tx_gain, p.tx_noise_figure,
          p.tx_max_power, p.tx_pilot_power, p.tx_max_channel_power, p.orthogonality_factor, p.rx_gain,
          p.rx_noise_figure, p.rx_max_power, p.rx_min_power, p.rx_activity_factor, p.frequency, p.bandwidth,
          p.temperature, p.user_height, p.bs_height_over_ground, p.bs_height_over_building,
          double(p.visualization_radius), double(p.propagation_model), p.simple_pathloss_constant,
          p.simple_pathloss_factor, p.lmsd_linear_constant, p.lmsd_exponent, p.height_tolerance, p.max_cell_radius,
          p.far_pathloss_constant, p.far_pathloss_factor, p.indoor_attenuation, double(p.geometric_averaging),
          double(p.max_iterations), double(p.max_stagnation), p.tolerance, double(p.validate_downlink),
          double(p.rx_objective), double(ga_search.generations), double(ga_search.population_size),
          double(p.search_algorithm)};
}

// The fields a generated station takes from the template, in the station constructor's order
// (the height aside: it depends on the cell), and the settings they come from.
std::vector<double> template_fields(const Rfn_Tx& s) {
  // Puts a station's template fields in the same order as template_settings, so the two vectors
  // compare element by element.
  return {s.max_power, s.pilot_power, s.max_channel_power, s.gain, s.noise_figure, s.orthogonality, double(s.status)};
}
// The settings that each field in template_fields should come from; a generated station is
// expected to be usable.
std::vector<double> template_settings(const Rfn_Planner& p) {
  return {p.tx_max_power, p.tx_pilot_power, p.tx_max_channel_power, p.tx_gain, p.tx_noise_figure,
          p.orthogonality_factor, double(tx_usable)};
}

// Station settings unlike each other and unlike a default station's, so that a field taken from
// the wrong setting, or not taken at all, shows.
void set_distinct_station_settings(Rfn_Planner& p) {
  // Gain and noise figure are set as linear ratios of 11 dB and 4 dB. The two heights, 32 m and 6
  // m, also differ, so a test can tell which of them a station got.
  p.tx_max_power = 25.0;
  p.tx_pilot_power = 3.0;
  p.tx_max_channel_power = 1.5;
  p.tx_gain = std::pow(10.0, 11.0 / 10.0);
  p.tx_noise_figure = std::pow(10.0, 4.0 / 10.0);
  p.orthogonality_factor = 0.3;
  p.bs_height_over_ground = 32.0;
  p.bs_height_over_building = 6.0;
}

// Everything a generation or best-set dialog may store.
std::vector<double> generation_settings(const Rfn_Planner& p) {
  // A snapshot of the regions, the counts and both flags, used to show that a refused generation
  // or best-set dialog stored nothing.
  const Rfn_RandomPoints& u = p.user_region;
  const Rfn_RandomPoints& s = p.station_region;
  return {u.xmin, u.xmax, u.ymin, u.ymax, double(u.count), s.xmin, s.xmax, s.ymin, s.ymax, double(s.count),
          double(p.search_tries), double(p.validation_tries), p.validation_requirement, p.activation_percentage,
          double(p.users_only_in_street), double(p.stations_only_on_building)};
}

// Runs each dialog against planner_, with planner_ installed as the window kit's services and its
// main window open. TearDown undoes both steps. The global ga_search counts are saved here because
// the search dialog writes to them and this fixture restores them itself.
class Dialogs : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    // install_services returns the services that were in place before; TearDown puts them back.
    previous_services_ = kit::install_services(&planner_);
    planner_.open_main_window();
    ga_generations_ = ga_search.generations;
    ga_population_ = ga_search.population_size;
  }
  void TearDown() override {
    ga_search.generations = ga_generations_;
    ga_search.population_size = ga_population_;
    // Detaches the fixture's own distribution before the window and services are torn down.
    if (planner_.distribution == &distribution_) planner_.distribution = nullptr;
    // Deletes the window opened in SetUp and clears the pointer.
    delete planner_.window;
    planner_.window = nullptr;
    kit::install_services(previous_services_);
    ScriptedTest::TearDown();
    // root_ is set only by load_terrain, so tests without a terrain have no directory to remove.
    if (!root_.empty()) fs::remove_all(root_);
  }
  // Runs the dialog with the script actions; every action must be used.
  void run(Dialog dialog, const std::vector<std::string>& actions) {
    // The actions are queued before the dialog runs, because the dialog takes its input from the
    // backend's queue.
    for (const std::string& l : actions) ASSERT_TRUE(backend_.queue_line(l)) << l;
    (planner_.*dialog)();
    // An empty queue means the dialog used every action, neither stopping early nor asking for
    // more input.
    EXPECT_EQ(backend_.pending(), 0u);
  }
  // Both helpers read the whole transcript. Tests that run several dialogs therefore compare sizes
  // or take the transcript from an index.
  std::vector<std::string> messages() const { return with_prefix(backend_, "message: "); }
  std::vector<std::string> panels() const { return with_prefix(backend_, "panel: \""); }
  // A 50 x 50 terrain of 4 m cells, centres 2 to 198 m; the left half (columns 0..24) is built up.
  void load_terrain() {
    // The process id and the test name give each test its own directory, which TearDown removes.
    root_ = fs::temp_directory_path() / ("cellvane-dialogs-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_);
    const std::string map = (root_ / "t.map").string();
    // Centres run from 2 to 198 m, every cell is 5 m high, and columns below 25 are built up. This
    // makes cell_x < 25 a building and cell_x ≥ 25 a street in the tests below.
    ASSERT_TRUE(write_terrain_files(map, raster(50, 50, 2.0, 2.0, 4.0),
                                    [](std::uint32_t, std::uint32_t) { return std::int16_t(5); },
                                    [](std::uint32_t col, std::uint32_t) { return col < 25; }));
    // The leading :: calls the free function, which the fixture's member of the same name would
    // otherwise hide.
    planner_.terrain = ::load_terrain(map);
    ASSERT_TRUE(planner_.terrain->loaded());
  }
  void give_assignment() {
    // Gives the planner a non-null assignment only when it has none. The tests can then see that
    // an accepted generation deletes it and that a refusal keeps it.
    if (planner_.assignment == nullptr) planner_.assignment = new Rfn_Assignment(&store_, 1, {});
  }

  kit::services* previous_services_ = nullptr;
  Rfn_LinkData store_;
  NotingDistribution distribution_;
  Rfn_Planner planner_;
  fs::path root_;
  int ga_generations_ = 0;
  int ga_population_ = 0;
};

// --- parameter dialogs -----------------------------------------------------------------------

struct ParameterCase {
  // This name goes into SCOPED_TRACE, so a failure reports which case it came from.
  const char* name;
  Dialog dialog;
  // These "set" actions come before "press Ok", which the test appends.
  std::vector<std::string> sets;
  const char* refused;                            // the message, or null when accepted
  std::function<bool(const Rfn_Planner&)> stored;  // accepted: what must hold afterwards
};

// Each case starts from default parameters. Cases with two bad values show that only the first
// failing check is reported, and that checks keep their own order rather than the order of the
// edits. For example, "all heights invalid" reports the height over ground although the user
// height is set first. 30 dBmW is stored as 1 W.
TEST_F(Dialogs, ParameterChecksRefuseOrStoreBoundaryValues) {
  const Dialog umts = &Rfn_Planner::umts_parameters_dialog;
  const Dialog heights = &Rfn_Planner::heights_dialog;
  const Dialog xb = &Rfn_Planner::xia_bertoni_parameters_dialog;
  const Dialog search = &Rfn_Planner::search_parameters_dialog;
  const std::vector<ParameterCase> cases = {
      {"activity 100", umts, {"set Rx activity factor [%] = 100"}, nullptr,
       [](const Rfn_Planner& p) { return p.rx_activity_factor == 1.0; }},
      {"activity 0", umts, {"set Rx activity factor [%] = 0"}, "Activity factor must be percentage greater than 0.", {}},
      {"activity 100.5", umts, {"set Rx activity factor [%] = 100.5"},
       "Activity factor must be percentage greater than 0.", {}},
      {"activity and frequency 0", umts, {"set Rx activity factor [%] = 0", "set Frequency [GHz] = 0"},
       "Activity factor must be percentage greater than 0.", {}},
      {"frequency 0", umts, {"set Frequency [GHz] = 0"}, "Tx frequency must be greater than 0.", {}},
      {"UL rate 0", umts, {"set Uplink bit rate [Kbit/s] = 0"}, "UL bit rate must be greater than 0.", {}},
      {"bandwidth 0", umts, {"set UMTS bandwidth [MHz] = 0"}, "UMTS bandwidth must be greater than 0.", {}},
      {"temperature -273.18", umts, {"set Temperature [\xC2\xB0" "C] = -273.18"}, nullptr,
       [](const Rfn_Planner& p) { return p.temperature == -273.18; }},
      {"temperature -273.19", umts, {"set Temperature [\xC2\xB0" "C] = -273.19"}, "Temperature must be valid.", {}},
      {"max power 0", umts, {"set Tx max. power [W] = 0"}, "Tx max. power must be greater than 0.", {}},
      {"pilot 0", umts, {"set Tx pilot power [W] = 0"}, nullptr,
       [](const Rfn_Planner& p) { return p.tx_pilot_power == 0.0; }},
      {"pilot -1", umts, {"set Tx pilot power [W] = -1"}, "Tx pilot power must be positive.", {}},
      {"pilot equal to max", umts, {"set Tx pilot power [W] = 20"},
       "Tx max. power minus tx pilot power must be positive.", {}},
      {"channel 0", umts, {"set Tx max. channel power [W] = 0"}, "Tx max. channel power must be positive.", {}},
      {"orthogonality 100", umts, {"set Orthogonality factor [%] = 100"}, nullptr,
       [](const Rfn_Planner& p) { return p.orthogonality_factor == 1.0; }},
      {"orthogonality 0", umts, {"set Orthogonality factor [%] = 0"},
       "Orthogonality factor must be percentage greater than 0.", {}},
      {"DL rate 0", umts, {"set Downlink bit rate [Kbit/s] = 0"}, "DL bit rate must be positive.", {}},
      {"min power above max", umts, {"set Rx min. power [dBmW] = 30", "set Eb/N0 uplink [dB] = 10"}, nullptr,
       [](const Rfn_Planner& p) { return p.rx_min_power == std::pow(10.0, 0.0) && p.ebn0_uplink == 10.0; }},
      {"radius 0", heights, {"set Visualization radius [.] = 0"}, "Visualization radius must be greater than 0.", {}},
      {"all heights invalid", heights,
       {"set Mobile user height [m] = 0", "set Base station height over ground [m] = 0",
        "set Base station height over building [m] = 0", "set Visualization radius [.] = 0"},
       "Base station height over ground must be greater than 0.", {}},
      {"building 0", heights, {"set Base station height over building [m] = 0"},
       "Base station height over building must be greater than 0.", {}},
      {"user 0", heights, {"set Mobile user height [m] = 0"}, "Mobile user height must be greater than 0.", {}},
      {"heights stored", heights, {"set Mobile user height [m] = 2", "set Visualization radius [.] = 1"}, nullptr,
       [](const Rfn_Planner& p) { return p.user_height == 2.0 && p.visualization_radius == 1; }},
      {"tolerance 0", xb, {"set Tolerance for height [%] = 0"}, nullptr,
       [](const Rfn_Planner& p) { return p.height_tolerance == 0.0; }},
      {"tolerance 1", xb, {"set Tolerance for height [%] = 1", "set Averaging method = avg"}, nullptr,
       [](const Rfn_Planner& p) { return p.height_tolerance == 1.0 && !p.geometric_averaging; }},
      {"tolerance 1.01", xb, {"set Tolerance for height [%] = 1.01"}, "Tolerance must be value in [0..1].", {}},
      {"tolerance -0.01", xb, {"set Tolerance for height [%] = -0.01"}, "Tolerance must be value in [0..1].", {}},
      {"linear 0", xb, {"set Linear constant Lmsd = 0"}, "Linear constant must be greater than 0.", {}},
      {"cell radius 0", xb, {"set Maximum cell radius [m] = 0"}, "Maximum cell radius must be greater than 0.", {}},
      {"indoor 10 dB", xb, {"set Indoor attenuation [dB] = 10"}, nullptr,
       [](const Rfn_Planner& p) { return p.indoor_attenuation == 10.0; }},
      {"iterations 0", search, {"set Max. iterations = 0"}, "Max. iteration number must be greater than 0.", {}},
      {"stagnation 0", search, {"set Max. stagnation = 0"}, nullptr,
       [](const Rfn_Planner& p) { return p.max_stagnation == 0; }},
      {"stagnation 31", search, {"set Max. stagnation = 31"}, nullptr,
       [](const Rfn_Planner& p) { return p.max_stagnation == 31; }},
      {"stagnation 32", search, {"set Max. stagnation = 32"},
       "Max. stagnation number must be positive and less than 32.", {}},
      {"stagnation -1", search, {"set Max. stagnation = -1"},
       "Max. stagnation number must be positive and less than 32.", {}},
      {"population 0 with HBB", search, {"set Population size = 0", "set Algorithm = HBB"},
       "Size of population must be greater than cero.", {}},
      {"population 2000000000", search, {"set Population size = 2000000000"},
       "Size of population must be at most 10000.", {}},
      {"generations 0", search, {"set Number of generations = 0"},
       "Number of generations must be greater than cero.", {}},
      {"generations 1000001", search, {"set Number of generations = 1000001"},
       "Number of generations must be at most 1000000.", {}},
      {"search stored", search,
       {"set Tolerance [dB] = 0", "set Validate Downlink = false", "set Rx objective = PS",
        "set Number of generations = 1000000", "set Population size = 10000", "set Algorithm = GA"},
       nullptr,
       [](const Rfn_Planner& p) {
         // A tolerance of 0 dB is stored as the linear 1.0, the objective "PS" as 0 and the
         // algorithm "GA" as 1.
         return p.tolerance == 1.0 && !p.validate_downlink && p.rx_objective == 0 && ga_search.generations == 1000000 &&
                ga_search.population_size == 10000 && p.search_algorithm == 1;
       }},
      {"model Simple", &Rfn_Planner::propagation_model_dialog, {"set Propagation model = Simple"}, nullptr,
       [](const Rfn_Planner& p) { return p.propagation_model == 0; }},
      {"simple parameters", &Rfn_Planner::simple_parameters_dialog,
       {"set Pathloss constant [dB] = -1e3", "set Pathloss factor [dB/lg(m)] = 0"}, nullptr,
       [](const Rfn_Planner& p) { return p.simple_pathloss_constant == -1000.0 && p.simple_pathloss_factor == 0.0; }},
  };
  for (const ParameterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset keeps one case's accepted values out of the next case. The ga_search counts lie
    // outside Rfn_PlannerParameters, so they are put back from the values saved in SetUp.
    static_cast<Rfn_PlannerParameters&>(planner_) = Rfn_PlannerParameters();
    ga_search.generations = ga_generations_;
    ga_search.population_size = ga_population_;
    // The transcript grows across cases, so counts taken here let each case check only what it
    // added.
    const std::size_t seen_messages = messages().size();
    const std::size_t seen_panels = panels().size();
    const std::vector<double> before = parameter_members(planner_);
    std::vector<std::string> actions = c.sets;
    actions.push_back("press Ok");
    // After a refusal the message is acknowledged, and the dialog that shows again is cancelled.
    if (c.refused != nullptr) actions.insert(actions.end(), {"ack", "press Cancel"});
    run(c.dialog, actions);
    if (c.refused != nullptr) {
      // One message per press of "Ok", then the same dialog again; nothing stored.
      EXPECT_EQ(messages().size(), seen_messages + 1);
      EXPECT_EQ(backend_.last_message(), c.refused);
      // Two panels: the first showing, then the same dialog shown again after the message.
      EXPECT_EQ(panels().size(), seen_panels + 2);
      EXPECT_EQ(parameter_members(planner_), before);
    } else {
      EXPECT_EQ(messages().size(), seen_messages);
      EXPECT_EQ(panels().size(), seen_panels + 1);
      EXPECT_TRUE(c.stored(planner_));
    }
  }
}

// With no edits, each value is shown in its display unit and converted back. The stored value
// therefore equals the round trip of the default, which may differ from the default by rounding;
// the EXPECT_NEAR below bounds that difference for one power.
TEST_F(Dialogs, OkWithoutEditsStoresEveryItemThroughItsDisplayUnit) {
  const std::vector<Dialog> dialogs = {
      &Rfn_Planner::umts_parameters_dialog,       &Rfn_Planner::heights_dialog,
      &Rfn_Planner::propagation_model_dialog,     &Rfn_Planner::simple_parameters_dialog,
      &Rfn_Planner::xia_bertoni_parameters_dialog, &Rfn_Planner::search_parameters_dialog};
  const Rfn_PlannerParameters d;
  for (Dialog dialog : dialogs) run(dialog, {"press Ok"});
  EXPECT_TRUE(messages().empty());
  // Linear ratios, powers and fractions come back through dB, dBmW and percent.
  EXPECT_EQ(planner_.ebn0_uplink, from_db(to_db(d.ebn0_uplink)));
  EXPECT_EQ(planner_.tx_gain, from_db(to_db(d.tx_gain)));
  EXPECT_EQ(planner_.rx_max_power, from_dbmw(to_dbmw(d.rx_max_power)));
  EXPECT_EQ(planner_.rx_min_power, from_dbmw(to_dbmw(d.rx_min_power)));
  // Fractions are shown as percent: multiplied by 100 for display and by 0.01 when stored.
  EXPECT_EQ(planner_.rx_activity_factor, 0.01 * (100.0 * d.rx_activity_factor));
  EXPECT_EQ(planner_.orthogonality_factor, 0.01 * (100.0 * d.orthogonality_factor));
  EXPECT_EQ(planner_.indoor_attenuation, from_db(to_db(d.indoor_attenuation)));
  EXPECT_EQ(planner_.tolerance, from_db(to_db(d.tolerance)));
  EXPECT_NEAR(planner_.rx_max_power, d.rx_max_power, 1e-15);
  // Values shown as they are come back unchanged; the height tolerance is shown as a fraction.
  EXPECT_EQ(planner_.temperature, d.temperature);
  EXPECT_EQ(planner_.height_tolerance, d.height_tolerance);
  EXPECT_EQ(planner_.geometric_averaging, d.geometric_averaging);
  const std::vector<std::string> shown = panels();
  // One panel per dialog in the order of dialogs: shown[0] is UMTS, shown[4] is Xia-Bertoni and
  // shown[5] is search.
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_NE(shown[0].find("| Eb/N0 uplink [dB]: 5.5 |"), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("| Rx min. power [dBmW]: -50 |"), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("| Temperature [\xC2\xB0" "C]: 17 | [Ok] [Cancel] [Reset]"), std::string::npos) << shown[0];
  // The height tolerance is shown as the fraction itself under a "[%]" label, which is why it is
  // stored back unchanged.
  EXPECT_NE(shown[4].find("| Tolerance for height [%]: 0.95 |"), std::string::npos) << shown[4];
  EXPECT_NE(shown[4].find("| Indoor attenuation [dB]: 12.0001"), std::string::npos) << shown[4];
  EXPECT_NE(shown[5].find("| Tolerance [dB]: 0.03 | Validate Downlink: true | Rx objective: MP |"),
            std::string::npos)
      << shown[5];
  // Each dialog writes one status line when it opens.
  const std::vector<std::string> status = with_prefix(backend_, "status: ");
  EXPECT_EQ(status, (std::vector<std::string>{" Set UMTS parameters ...", " Set heights ...",
                                              " Set propagation model ...", " Set simple propagation parameters ...",
                                              " Set Xia-Bertoni parameters ...", " Set search parameters ..."}));
}

// The stored values are 7 dB and 0.5, shown as 7 and 50. Panel 0 is the first showing, and panel 1
// follows Reset, which throws away the edit to 1. Panel 2 follows the refused Ok and keeps the
// entered 2 and 0. Panel 3 follows Reset again and shows the stored values. The final Cancel
// leaves both members unchanged.
TEST_F(Dialogs, ResetShowsTheStoredValuesAfterEditsAndAfterAFailedCheck) {
  planner_.ebn0_uplink = from_db(7.0);
  planner_.rx_activity_factor = 0.5;
  run(&Rfn_Planner::umts_parameters_dialog,
      {"set Eb/N0 uplink [dB] = 1", "press Reset", "set Rx activity factor [%] = 0", "set Eb/N0 uplink [dB] = 2",
       "press Ok", "ack", "press Reset", "press Cancel"});
  const std::vector<std::string> shown = panels();
  ASSERT_EQ(shown.size(), 4u);
  for (std::size_t k : {0u, 1u, 3u}) {
    EXPECT_NE(shown[k].find("| Eb/N0 uplink [dB]: 7 |"), std::string::npos) << shown[k];
    EXPECT_NE(shown[k].find("| Rx activity factor [%]: 50 |"), std::string::npos) << shown[k];
  }
  // After the failed check the dialog shows the values as they were entered.
  EXPECT_NE(shown[2].find("| Eb/N0 uplink [dB]: 2 |"), std::string::npos) << shown[2];
  EXPECT_NE(shown[2].find("| Rx activity factor [%]: 0 |"), std::string::npos) << shown[2];
  EXPECT_EQ(planner_.ebn0_uplink, from_db(7.0));
  EXPECT_EQ(planner_.rx_activity_factor, 0.5);
}

// --- fields in dB and dBmW --------------------------------------------------------------------

TEST_F(Dialogs, DecibelFieldsStoreUpTo3000AndRefuseBeyondWithTheTypedValueShownAgain) {
  using P = Rfn_PlannerParameters;
  const Dialog umts = &Rfn_Planner::umts_parameters_dialog;
  const Dialog xb = &Rfn_Planner::xia_bertoni_parameters_dialog;
  const Dialog search = &Rfn_Planner::search_parameters_dialog;
  // The station editor converts with its own formula.
  const auto station_from_db = [](double s) { return std::pow(10.0, s / 10.0); };
  // Describes one dB or dBmW field, whether it lives in a parameter dialog or in the station
  // editor.
  struct Field {
    const char* label;                    // as shown, without ": "
    Dialog dialog;                        // null: the station editor
    std::function<double(double)> linear;  // the value stored for a shown one
    // The parameter the field writes; it is null for the station editor's fields.
    double Rfn_PlannerParameters::*parameter;
    // The station field the editor writes; it is null for the parameter dialogs' fields.
    double Rfn_Tx::*station_field;
  };
  const std::vector<Field> fields = {
      {"Eb/N0 downlink [dB]", umts, from_db, &P::ebn0_downlink, nullptr},
      {"Eb/N0 uplink [dB]", umts, from_db, &P::ebn0_uplink, nullptr},
      {"Tx effective gain [dBi]", umts, from_db, &P::tx_gain, nullptr},
      {"Tx noise figure [dB]", umts, from_db, &P::tx_noise_figure, nullptr},
      {"Rx effective gain [dBi]", umts, from_db, &P::rx_gain, nullptr},
      {"Rx noise figure [dB]", umts, from_db, &P::rx_noise_figure, nullptr},
      {"Rx max. power [dBmW]", umts, from_dbmw, &P::rx_max_power, nullptr},
      {"Rx min. power [dBmW]", umts, from_dbmw, &P::rx_min_power, nullptr},
      {"Indoor attenuation [dB]", xb, from_db, &P::indoor_attenuation, nullptr},
      {"Tolerance [dB]", search, from_db, &P::tolerance, nullptr},
      {"Effectiv gain [dB]", nullptr, station_from_db, nullptr, &Rfn_Tx::gain},
      {"Noise figure [dB]", nullptr, station_from_db, nullptr, &Rfn_Tx::noise_figure},
  };
  struct Value {
    const char* text;
    bool accepted;
  };
  // The bounds ±3000 are inclusive and 3000.5 is already refused. With the station formula, 3000
  // dB becomes 1e300 and −3000 dB becomes 1e−300, both finite and above zero as a double.
  const Value values[] = {{"5000", false}, {"-5000", false}, {"3000.5", false}, {"3000", true},
                          {"-3000", true},  {"300", true},    {"-300", true}};
  for (const Field& f : fields) {
    for (const Value& v : values) {
      SCOPED_TRACE(std::string(f.label) + " = " + v.text);
      // Each field and value starts from default parameters and a fresh default station. This lets
      // the snapshots below show that a refusal wrote nothing to either.
      static_cast<Rfn_PlannerParameters&>(planner_) = Rfn_PlannerParameters();
      Rfn_Tx station;
      const std::vector<double> before = parameter_members(planner_);
      const Rfn_Tx station_before = station;
      const std::size_t seen_messages = messages().size();
      // Panels are read from this index onward, so only the ones this run shows are counted.
      const std::size_t from = backend_.transcript().size();
      std::vector<std::string> actions = {"set " + std::string(f.label) + " = " + v.text, "press Ok"};
      if (!v.accepted) actions.insert(actions.end(), {"ack", "press Cancel"});
      for (const std::string& l : actions) ASSERT_TRUE(backend_.queue_line(l)) << l;
      if (f.dialog != nullptr) {
        (planner_.*f.dialog)();
      } else {
        // edit_station returns true only when the edit was accepted, which is when v.accepted
        // holds.
        EXPECT_EQ(edit_station(station, planner_.window), v.accepted);
      }
      EXPECT_EQ(backend_.pending(), 0u);
      // In both outcomes the field must show the typed text again. On a refusal it appears in the
      // dialog shown again; on acceptance it appears when the dialog is reopened, which shows that
      // the stored value converts back to the same text.
      const std::string shown_typed = "| " + std::string(f.label) + ": " + v.text + " |";
      const std::vector<std::string> shown = with_prefix(backend_, "panel: \"", from);
      if (!v.accepted) {
        // The message, then the dialog again with the value as typed; nothing stored.
        EXPECT_EQ(messages().size(), seen_messages + 1);
        EXPECT_EQ(backend_.last_message(), std::string(f.label) + " must be between -3000 and 3000.");
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_NE(shown[1].find(shown_typed), std::string::npos) << shown[1];
        EXPECT_EQ(parameter_members(planner_), before);
        EXPECT_EQ(station.gain, station_before.gain);
        EXPECT_EQ(station.noise_figure, station_before.noise_figure);
        continue;
      }
      EXPECT_EQ(messages().size(), seen_messages);
      const double typed = std::stod(v.text);
      // The member pointer chooses where the value went: into the planner for a parameter dialog,
      // or into the station for the editor.
      const double stored = f.dialog != nullptr ? planner_.*f.parameter : station.*f.station_field;
      EXPECT_EQ(stored, f.linear(typed));
      EXPECT_TRUE(std::isfinite(stored) && stored > 0.0) << stored;
      // Opened again, the field shows the value as a finite number.
      const std::size_t reopened = backend_.transcript().size();
      // Cancel closes the reopened dialog at once, so it shows exactly one panel.
      ASSERT_TRUE(backend_.queue_line("press Cancel"));
      if (f.dialog != nullptr) {
        (planner_.*f.dialog)();
      } else {
        edit_station(station, planner_.window);
      }
      const std::vector<std::string> again = with_prefix(backend_, "panel: \"", reopened);
      ASSERT_EQ(again.size(), 1u);
      EXPECT_NE(again[0].find(shown_typed), std::string::npos) << again[0];
    }
  }
}

// Each case sets one dB value out of range and breaks one of the dialog's own checks. The first Ok
// gives the dialog's own message. After the correction, the second Ok gives the range message.
// This shows that the range check runs last.
TEST_F(Dialogs, DecibelRangeChecksComeAfterEachDialogsOwnChecks) {
  struct Case {
    const char* name;
    Dialog dialog;  // null: the station editor
    std::vector<std::string> sets;
    std::string correction;  // mends the dialog's own check, leaving the dB value out of range
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"UMTS", &Rfn_Planner::umts_parameters_dialog,
       {"set Rx min. power [dBmW] = -5000", "set Rx activity factor [%] = 0"}, "set Rx activity factor [%] = 66",
       {"Activity factor must be percentage greater than 0.", "Rx min. power [dBmW] must be between -3000 and 3000."}},
      {"Xia-Bertoni", &Rfn_Planner::xia_bertoni_parameters_dialog,
       {"set Indoor attenuation [dB] = 5000", "set Maximum cell radius [m] = 0"}, "set Maximum cell radius [m] = 10",
       {"Maximum cell radius must be greater than 0.", "Indoor attenuation [dB] must be between -3000 and 3000."}},
      {"search", &Rfn_Planner::search_parameters_dialog,
       {"set Tolerance [dB] = -5000", "set Number of generations = 0"}, "set Number of generations = 5",
       {"Number of generations must be greater than cero.", "Tolerance [dB] must be between -3000 and 3000."}},
      {"station", nullptr, {"set Noise figure [dB] = 5000", "set Orthogonality factor [1] = 2"},
       "set Orthogonality factor [1] = 0.5",
       {"Orthogonality factor must in [0,1].", "Noise figure [dB] must be between -3000 and 3000."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static_cast<Rfn_PlannerParameters&>(planner_) = Rfn_PlannerParameters();
    Rfn_Tx station;
    const std::size_t seen_messages = messages().size();
    std::vector<std::string> actions = c.sets;
    actions.insert(actions.end(), {"press Ok", "ack", c.correction, "press Ok", "ack", "press Cancel"});
    for (const std::string& l : actions) ASSERT_TRUE(backend_.queue_line(l)) << l;
    if (c.dialog != nullptr) {
      (planner_.*c.dialog)();
    } else {
      // The run ends with Cancel, so the station editor reports that nothing was accepted.
      EXPECT_FALSE(edit_station(station, planner_.window));
    }
    EXPECT_EQ(backend_.pending(), 0u);
    const std::vector<std::string> all = messages();
    // Only the messages this case added are compared.
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(seen_messages), all.end()),
              c.messages);
  }
}

// --- generation dialogs ----------------------------------------------------------------------

TEST_F(Dialogs, RegionsAreNormalisedAndStoredWithTheirBoxes) {
  // Describes one dialog that sets a region, given by member pointers to where it stores the
  // region and its box.
  struct Case {
    const char* name;
    Dialog dialog;
    std::string count_item;
    Rfn_RandomPoints Rfn_Planner::*region;
    kit::point Rfn_Planner::*lower_left;
    kit::point Rfn_Planner::*upper_right;
  };
  // All three dialogs get the same bounds. The swapped X bounds 800 and 200 are stored as
  // 200..800. The equal Y bounds of 500 become 500..600, a range of 100 m upward. Each box equals
  // the corners of its region.
  const std::vector<Case> cases = {
      {"uniform users", &Rfn_Planner::uniform_users_dialog, "Number of mobile users", &Rfn_Planner::user_region,
       &Rfn_Planner::users_lower_left, &Rfn_Planner::users_upper_right},
      {"random stations", &Rfn_Planner::random_base_stations_dialog, "Number of base stations",
       &Rfn_Planner::station_region, &Rfn_Planner::stations_lower_left, &Rfn_Planner::stations_upper_right},
      {"best set", &Rfn_Planner::best_set_parameters_dialog, "Number of mobile users", &Rfn_Planner::user_region,
       &Rfn_Planner::users_lower_left, &Rfn_Planner::users_upper_right},
  };
  // Distinct settings make template_fields show a station field that came from the wrong setting.
  set_distinct_station_settings(planner_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each accepted Ok deletes the assignment, so it is given again before every case.
    give_assignment();
    run(c.dialog, {"set Min. X-coordinate [m] = 800", "set Max. X-coordinate [m] = 200",
                   "set Min. Y-coordinate [m] = 500", "set Max. Y-coordinate [m] = 500",
                   "set " + c.count_item + " = 30", "press Ok"});
    const Rfn_RandomPoints& r = planner_.*c.region;
    EXPECT_EQ(r.xmin, 200.0);
    EXPECT_EQ(r.xmax, 800.0);
    EXPECT_EQ(r.ymin, 500.0);
    EXPECT_EQ(r.ymax, 600.0);
    EXPECT_EQ(r.count, 30);
    EXPECT_EQ(planner_.*c.lower_left, kit::point(200.0, 500.0));
    EXPECT_EQ(planner_.*c.upper_right, kit::point(800.0, 600.0));
    EXPECT_EQ(planner_.assignment, nullptr);
  }
  EXPECT_TRUE(messages().empty());
  // Without a terrain: no flag item and no "Adjust".
  for (const std::string& p : panels()) {
    EXPECT_EQ(p.find("only"), std::string::npos) << p;
    EXPECT_EQ(p.find("Only"), std::string::npos) << p;
    EXPECT_EQ(p.find("[Adjust]"), std::string::npos) << p;
  }
  // The stations: copies of the template at sampled points of the region, numbered and labelled.
  ASSERT_EQ(planner_.stations.size(), 30u);
  int k = 0;
  for (const Rfn_Tx& s : planner_.stations) {
    EXPECT_EQ(s.number, k);
    EXPECT_EQ(s.label, station_label(k++));
    EXPECT_EQ(s.position.z, planner_.bs_height_over_ground);
    EXPECT_EQ(template_fields(s), template_settings(planner_));
    EXPECT_TRUE(s.position.x >= 200.0 && s.position.x <= 800.0 && s.position.y >= 500.0 && s.position.y <= 600.0);
  }
  // The users of the last dialog, with the user parameters in their order.
  ASSERT_EQ(planner_.users.size(), 30u);
  const Rfn_Rx& u = planner_.users.front();
  EXPECT_EQ((std::vector<double>{u.position.z, u.ebn0_downlink, u.ebn0_uplink, u.noise_figure, u.max_power,
                                 u.min_power, u.gain, u.activity, u.dl_bitrate, u.ul_bitrate}),
            user_parameters(planner_));
}

// Each case is refused; its run shows the message, then the same dialog again, then Cancel. Either
// way, what the reopened panel shows is not stored. The stations dialog shows the typed 800 and
// 200 again, while the users dialog shows them swapped to 200 and 800. For best-set with every
// count at 0, the user count is checked first, then the search tries, then the validation tries.
TEST_F(Dialogs, CountChecksComeInTheirOrderAndNothingIsStoredOnRefusal) {
  struct Case {
    Dialog dialog;
    std::vector<std::string> sets;
    const char* message;
    const char* reopened;  // a piece of the reopened panel
  };
  const std::vector<Case> cases = {
      {&Rfn_Planner::random_base_stations_dialog,
       {"set Number of base stations = 1", "set Min. X-coordinate [m] = 800", "set Max. X-coordinate [m] = 200"},
       "Number of base stations must be greater than 1.", "| Min. X-coordinate [m]: 800 | Max. X-coordinate [m]: 200 |"},
      {&Rfn_Planner::random_base_stations_dialog, {"set Number of base stations = 2000000000"},
       "Number of base stations must be at most 10000.", "| Number of base stations: 2000000000 |"},
      {&Rfn_Planner::uniform_users_dialog,
       {"set Number of mobile users = 0", "set Min. X-coordinate [m] = 800", "set Max. X-coordinate [m] = 200"},
       "Number of mobile users must be greater than 0.", "| Min. X-coordinate [m]: 200 | Max. X-coordinate [m]: 800 |"},
      {&Rfn_Planner::uniform_users_dialog, {"set Number of mobile users = 2000000000"},
       "Number of mobile users must be at most 1000000.", "| Number of mobile users: 2000000000 |"},
      {&Rfn_Planner::best_set_parameters_dialog,
       {"set Number of mobile users = 0", "set Number of search tries = 0", "set Number of validation tries = 0"},
       "Number of mobile users must be greater than 0.", "| Number of search tries: 0 |"},
      {&Rfn_Planner::best_set_parameters_dialog,
       {"set Number of search tries = 0", "set Number of validation tries = 0"},
       "Number of search tries must be greater than 0.", "| Number of validation tries: 0 |"},
      {&Rfn_Planner::best_set_parameters_dialog, {"set Number of validation tries = 0"},
       "Number of validation tries must be greater than 0.", "| Number of validation tries: 0 |"},
      {&Rfn_Planner::best_set_parameters_dialog, {"set Number of search tries = 100001"},
       "Number of search tries must be at most 100000.", "| Number of search tries: 100001 |"},
      {&Rfn_Planner::best_set_parameters_dialog, {"set Number of validation tries = 100001"},
       "Number of validation tries must be at most 100000.", "| Number of validation tries: 100001 |"},
      {&Rfn_Planner::best_set_parameters_dialog, {"set Validation requirement [%] = -1"},
       "Validation requirement must be percentage.", "| Validation requirement [%]: -1 |"},
      {&Rfn_Planner::best_set_parameters_dialog, {"set Validation requirement [%] = 100.5"},
       "Validation requirement must be percentage.", "| Validation requirement [%]: 100.5 |"},
  };
  // Non-empty lists and an assignment let every refusal show that it kept the stations, the users
  // and the assignment.
  planner_.stations.resize(3);
  planner_.users.resize(4);
  const std::vector<double> before = generation_settings(planner_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    give_assignment();
    const std::size_t seen = panels().size();
    std::vector<std::string> actions = c.sets;
    actions.insert(actions.end(), {"press Ok", "ack", "press Cancel"});
    run(c.dialog, actions);
    EXPECT_EQ(backend_.last_message(), c.message);
    const std::vector<std::string> shown = panels();
    ASSERT_EQ(shown.size(), seen + 2);
    EXPECT_NE(shown.back().find(c.reopened), std::string::npos) << shown.back();
    EXPECT_EQ(generation_settings(planner_), before);
    EXPECT_NE(planner_.assignment, nullptr);
    EXPECT_EQ(planner_.stations.size(), 3u);
    EXPECT_EQ(planner_.users.size(), 4u);
  }
  // The smallest accepted counts.
  run(&Rfn_Planner::random_base_stations_dialog, {"set Number of base stations = 2", "press Ok"});
  run(&Rfn_Planner::uniform_users_dialog, {"set Number of mobile users = 1", "press Ok"});
  EXPECT_EQ(planner_.stations.size(), 2u);
  EXPECT_EQ(planner_.users.size(), 1u);
}

// Adjust fills the bounds with the first and last cell centres, 2 and 198. Only two panels appear,
// because the accepted Ok does not show the dialog again.
TEST_F(Dialogs, OnATerrainAdjustFillsTheGridBoundsAndTheStreetChoiceHoldsOnce) {
  load_terrain();
  run(&Rfn_Planner::uniform_users_dialog,
      {"set Number of mobile users = 100", "press Adjust", "set Mobile users only in street = true", "press Ok"});
  std::vector<std::string> shown = panels();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find("| Mobile users only in street: false | [Ok] [Cancel] [Reset] [Adjust]"),
            std::string::npos)
      << shown[0];
  EXPECT_NE(shown[1].find("| Min. X-coordinate [m]: 2 | Max. X-coordinate [m]: 198 | Min. Y-coordinate [m]: 2 | "
                          "Max. Y-coordinate [m]: 198 | Number of mobile users: 100 |"),
            std::string::npos)
      << shown[1];
  EXPECT_EQ(planner_.user_region.xmax, 198.0);
  EXPECT_EQ(planner_.users.size(), 100u);
  // Columns from 25 up are the unbuilt ones, so every user stands in a street.
  for (const Rfn_Rx& u : planner_.users) EXPECT_GE(u.cell_x, 25) << u.position.x;  // streets only
  // The street choice applies to this generation only and is stored as false again.
  EXPECT_FALSE(planner_.users_only_in_street);
  EXPECT_EQ(with_prefix(backend_, "status: ").back(), " Computing mobile user distribution.");
  // A region beside the terrain is refused; on a terrain the overlap test comes after the count.
  run(&Rfn_Planner::uniform_users_dialog,
      {"set Min. X-coordinate [m] = 199", "set Max. X-coordinate [m] = 300", "press Ok", "ack", "press Cancel"});
  EXPECT_EQ(backend_.last_message(), "Terrain does not overlap selected region.");
  EXPECT_EQ(planner_.user_region.xmin, 2.0);
  // A closed test: a region that only touches the last cell centre overlaps.
  run(&Rfn_Planner::uniform_users_dialog,
      {"set Min. X-coordinate [m] = 198", "set Max. X-coordinate [m] = 300", "press Ok"});
  EXPECT_EQ(planner_.user_region.xmin, 198.0);
  shown = panels();
  // When the dialog shows again, the street item is back at false.
  EXPECT_NE(shown.back().find("| Mobile users only in street: false |"), std::string::npos) << shown.back();
}

// Reset brings back the stored region and count (40) but leaves the check box as typed, here true.
// The final Cancel stores nothing.
TEST_F(Dialogs, RandomStationsBesideTheTerrainStoreTheRegionButKeepTheStations) {
  load_terrain();
  planner_.stations.resize(3);
  give_assignment();
  planner_.stations_only_on_building = false;
  // "Reset" reloads the region and the count, not the check box.
  run(&Rfn_Planner::random_base_stations_dialog,
      {"set Number of base stations = 9", "set Only on building = true", "press Reset", "press Cancel"});
  std::vector<std::string> shown = panels();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find("| Only on building false | [Ok] [Cancel] [Reset] [Adjust]"), std::string::npos)
      << shown[0];
  EXPECT_NE(shown[1].find("| Number of base stations: 40 | Only on building true |"), std::string::npos) << shown[1];

  // This region lies beside the terrain. Unlike the users dialog, this dialog stores the
  // normalised region and the count, and it deletes the assignment. It keeps the three existing
  // stations and the building flag.
  run(&Rfn_Planner::random_base_stations_dialog,
      {"set Min. X-coordinate [m] = 6000", "set Max. X-coordinate [m] = 5000", "set Number of base stations = 7",
       "press Ok", "ack", "press Cancel"});
  EXPECT_EQ(messages(), std::vector<std::string>{"Terrain does not overlap selected region."});
  // The station status is written even though the overlap test then refuses, so it comes before
  // that test.
  EXPECT_EQ(with_prefix(backend_, "status: ").back(), " Computing base station distribution.");
  EXPECT_EQ(planner_.station_region.xmin, 5000.0);
  EXPECT_EQ(planner_.station_region.xmax, 6000.0);
  EXPECT_EQ(planner_.station_region.count, 7);
  EXPECT_EQ(planner_.stations_upper_right, kit::point(6000.0, 980.0));
  EXPECT_EQ(planner_.assignment, nullptr);
  EXPECT_EQ(planner_.stations.size(), 3u);
  EXPECT_FALSE(planner_.stations_only_on_building);

  // On the terrain, only on buildings: every station on a built-up cell, at its height over it,
  // with the template's other fields.
  set_distinct_station_settings(planner_);
  // After Adjust, every station stands on a built column below 25, at the height over a building
  // (6 m) instead of over ground.
  run(&Rfn_Planner::random_base_stations_dialog,
      {"press Adjust", "set Number of base stations = 20", "set Only on building = true", "press Ok"});
  ASSERT_EQ(planner_.stations.size(), 20u);
  for (const Rfn_Tx& s : planner_.stations) {
    EXPECT_LT(s.cell_x, 25) << s.position.x;
    EXPECT_EQ(s.position.z, planner_.bs_height_over_building);
    EXPECT_EQ(template_fields(s), template_settings(planner_));
  }
}

// --- distributed users and the best-set dialog ----------------------------------------------

TEST_F(Dialogs, DistributedUsersNeedADistributionAndAnActivationPercentage) {
  // Without a distribution, the dialog only shows the message; it shows no panel and writes no
  // status.
  run(&Rfn_Planner::distributed_users_dialog, {"ack"});
  EXPECT_EQ(messages(), std::vector<std::string>{"No receiver distribution file loaded."});
  EXPECT_TRUE(panels().empty());
  EXPECT_TRUE(with_prefix(backend_, "status: ").empty());

  planner_.distribution = &distribution_;
  struct Case {
    const char* value;
    bool accepted;
  };
  // 0 and 100.5 are refused and keep the stored 0.001 and the assignment. 100 is stored as 1.0 and
  // deletes the assignment.
  for (const Case& c : {Case{"0", false}, Case{"100.5", false}, Case{"100", true}}) {
    SCOPED_TRACE(c.value);
    give_assignment();
    std::vector<std::string> actions = {std::string("set Activation percentage [%] = ") + c.value, "press Ok"};
    if (!c.accepted) actions.insert(actions.end(), {"ack", "press Cancel"});
    run(&Rfn_Planner::distributed_users_dialog, actions);
    if (c.accepted) {
      EXPECT_EQ(planner_.activation_percentage, 1.0);
      EXPECT_EQ(planner_.assignment, nullptr);
    } else {
      EXPECT_EQ(backend_.last_message(), "Activation percentage must be percentage greater than zero");
      EXPECT_EQ(planner_.activation_percentage, 0.001);
      EXPECT_NE(planner_.assignment, nullptr);
    }
  }
  // Without a terrain no street item; the generator gets the stored settings and the user
  // parameters in their order, and the users' box becomes the distribution's area.
  EXPECT_NE(panels().front().find("Mobile users distribution\" | Activation percentage [%]: 0.1 | [Ok] "
                                  "[Cancel] [Reset]"),
            std::string::npos)
      << panels().front();
  // Only the accepted case generated. Its scale of 1.0 equals the stored activation fraction; the
  // later best-set run passes 0.5 after 50% is entered.
  ASSERT_EQ(distribution_.calls.size(), 1u);
  EXPECT_EQ(distribution_.calls[0].terrain, nullptr);
  EXPECT_EQ(distribution_.calls[0].scale, 1.0);
  EXPECT_FALSE(distribution_.calls[0].street_only);
  EXPECT_EQ(distribution_.calls[0].values, user_parameters(planner_));
  EXPECT_EQ(planner_.users.size(), 2u);
  // The users' box becomes the area the distribution reports.
  EXPECT_EQ(planner_.users_lower_left, kit::point(-50.0, 10.0));
  EXPECT_EQ(planner_.users_upper_right, kit::point(950.0, 1210.0));
  EXPECT_EQ(with_prefix(backend_, "status: ").back(), " Computing mobile user distribution.");

  // With a terrain the street item is shown and stored.
  load_terrain();
  // With a terrain loaded, the street item is shown, stored and passed to the generator.
  run(&Rfn_Planner::distributed_users_dialog, {"set Mobile users only in street = true", "press Ok"});
  EXPECT_TRUE(planner_.users_only_in_street);
  ASSERT_EQ(distribution_.calls.size(), 2u);
  EXPECT_EQ(distribution_.calls[1].terrain, planner_.terrain);
  EXPECT_TRUE(distribution_.calls[1].street_only);
}

TEST_F(Dialogs, BestSetLayoutFollowsTheLoadedDistribution) {
  // Uniform layout: the requirement is shown in percent; 0 and 100 are accepted.
  planner_.users_only_in_street = true;
  // A requirement of 0 is stored as 0.0, and of 100 as 1.0. Each accepted Ok generated the users
  // again, here 12 of them.
  run(&Rfn_Planner::best_set_parameters_dialog,
      {"set Number of mobile users = 12", "set Number of search tries = 3", "set Validation requirement [%] = 0",
       "press Ok"});
  EXPECT_EQ(planner_.validation_requirement, 0.0);
  EXPECT_EQ(planner_.search_tries, 3);
  EXPECT_EQ(planner_.users.size(), 12u);
  run(&Rfn_Planner::best_set_parameters_dialog, {"set Validation requirement [%] = 100", "press Ok"});
  EXPECT_EQ(planner_.validation_requirement, 1.0);

  // Distribution layout: four items without a terrain; the region values stay stored.
  planner_.distribution = &distribution_;
  give_assignment();
  // With a distribution, the activation of 50% is stored as 0.5 and passed as the scale. The
  // street flag passed is the stored true, although no street item is shown without a terrain. The
  // user count of 12 stays stored even though it is not shown.
  run(&Rfn_Planner::best_set_parameters_dialog,
      {"set Activation percentage [%] = 50", "set Number of validation tries = 4", "press Ok"});
  EXPECT_EQ(planner_.activation_percentage, 0.5);
  EXPECT_EQ(planner_.validation_tries, 4);
  EXPECT_EQ(planner_.assignment, nullptr);
  ASSERT_EQ(distribution_.calls.size(), 1u);
  EXPECT_EQ(distribution_.calls[0].scale, 0.5);
  EXPECT_TRUE(distribution_.calls[0].street_only);  // the stored setting
  EXPECT_EQ(distribution_.calls[0].values, user_parameters(planner_));
  EXPECT_EQ(planner_.users_upper_right, kit::point(950.0, 1210.0));
  EXPECT_EQ(planner_.user_region.count, 12);
  // Activation and search tries are both invalid, and activation is reported, so it is checked
  // first.
  run(&Rfn_Planner::best_set_parameters_dialog,
      {"set Activation percentage [%] = 0", "set Number of search tries = 0", "press Ok", "ack", "press Cancel"});
  EXPECT_EQ(backend_.last_message(), "Activation percentage must be percentage greater than zero");

  // Removing the distribution brings the uniform layout back with its stored values.
  planner_.distribution = nullptr;
  // The six panels are the two uniform runs (shown[0] with the stored defaults), the distribution
  // run (shown[2], which keeps 3 tries and 100% from earlier), and the refused run with its second
  // showing. shown[5] is uniform again with 12, 3 and 4.
  run(&Rfn_Planner::best_set_parameters_dialog, {"press Cancel"});
  const std::vector<std::string> shown = panels();
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_NE(shown[0].find("| Number of mobile users: 400 | Number of search tries: 10 | Number of validation tries: "
                          "10 | Validation requirement [%]: 90 | [Ok] [Cancel] [Reset]"),
            std::string::npos)
      << shown[0];
  EXPECT_NE(shown[2].find("Set best-set parameters\" | Activation percentage [%]: 0.1 | Number of search tries: 3 | "
                          "Number of validation tries: 10 | Validation requirement [%]: 100 | [Ok] [Cancel] [Reset]"),
            std::string::npos)
      << shown[2];
  EXPECT_NE(shown[5].find("| Number of mobile users: 12 | Number of search tries: 3 | Number of validation tries: 4 |"),
            std::string::npos)
      << shown[5];
  // Every "Ok" regenerated the users; the street setting was only read.
  EXPECT_TRUE(planner_.users_only_in_street);
}

// With a distribution and a terrain, the street item is shown but Adjust is not. Only the opening
// status line is written.
TEST_F(Dialogs, BestSetWithADistributionOnATerrainShowsTheStreetItemButNoAdjust) {
  load_terrain();
  planner_.distribution = &distribution_;
  run(&Rfn_Planner::best_set_parameters_dialog, {"set Mobile users only in street = true", "press Ok"});
  EXPECT_NE(panels().front().find("| Mobile users only in street: false | Number of search tries: 10 | Number of "
                                  "validation tries: 10 | Validation requirement [%]: 90 | [Ok] [Cancel] [Reset]"),
            std::string::npos)
      << panels().front();
  EXPECT_TRUE(planner_.users_only_in_street);
  EXPECT_TRUE(with_prefix(backend_, "status: ") == std::vector<std::string>{" Set best-set parameters ..."});
}

}  // namespace
