#pragma once
// The application controller: every user parameter (inherited with its default), the loaded
// data (users, stations, terrain, distribution), their bounding boxes and samplers, the default
// file names, the current assignment and the main window. One global instance, `planner`,
// exists for the whole run; it also serves the model folders as their user services
// (message box, question, status line, redraw, click, stop prompt).
#include <list>
#include <string>
#include <vector>

#include "app/filename.h"
#include "kit/point.h"
#include "kit/random_source.h"
#include "kit/services.h"
#include "network/planner_parameters.h"
#include "network/random_points.h"
#include "network/station.h"
#include "search/run_commands.h"
#include "traffic/imt2000_traffic.h"

class Rfn_Terrain;
class Rfn_RxDistribution;
class Rfn_Assignment;
namespace kit {
class window;
}

class Rfn_Planner : public Rfn_PlannerParameters,
                    public kit::services,
                    public Rfn_RunHost,
                    public Rfn_TrafficHost {
 public:
  // Data members, in construction order.
  kit::point stations_lower_left{0.0, 0.0};  // stations' bounding box [m]
  kit::point stations_upper_right{0.0, 0.0};
  kit::point users_lower_left{0.0, 0.0};  // users' bounding box [m]
  kit::point users_upper_right{0.0, 0.0};
  Rfn_RandomPoints user_region{0.0, 1000.0, 0.0, 1000.0, 400};    // uniform users
  Rfn_RandomPoints station_region{20.0, 980.0, 20.0, 980.0, 40};  // random stations
  std::list<Rfn_Rx> users;       // owned; a user's number is its list position
  std::list<Rfn_Tx> stations;    // owned; a station's number is its list position
  Rfn_Terrain* terrain = nullptr;              // one counted reference, or null
  Rfn_RxDistribution* distribution = nullptr;  // one counted reference, or null
  Rfn_Filename working_directory{"./", "", true};  // current directory at start-up
  Rfn_Filename users_file{working_directory.drive, working_directory.dir, "mu", ".drx"};
  Rfn_Filename distribution_file{working_directory.drive, working_directory.dir, "mu_dis", ".drd"};
  Rfn_Filename stations_file{working_directory.drive, working_directory.dir, "bs", ".dtx"};
  Rfn_Filename terrain_file{working_directory.drive, working_directory.dir, "terrain", ".map"};
  Rfn_Filename assignment_file{working_directory.drive, working_directory.dir, "as", ".dat"};
  Rfn_Assignment* assignment = nullptr;  // owned, or null
  kit::window* window = nullptr;         // the main window, null before start-up
  bool status_shown = false;             // the status line holds a text the next event removes
  bool status_written = false;           // a status text was written during the current event

  Rfn_Planner() = default;
  ~Rfn_Planner() override;
  Rfn_Planner(const Rfn_Planner&) = delete;
  Rfn_Planner& operator=(const Rfn_Planner&) = delete;

  // Start-up.
  kit::window* open_main_window();

  // User services.
  void message(const std::string& text) override;
  bool confirm(const std::string& question) override;
  void status(const std::string& text) override;
  void after_event();
  bool read_click(const std::string& prompt, kit::point& p) override;
  void disable_panel() override;
  void enable_panel() override;
  bool stop_requested() override;

  // Assignment life cycle and candidate stations.
  void delete_assignment() override;
  bool create_assignment(std::list<Rfn_Tx>& candidates) override;
  bool run_assignment() override;
  Rfn_Computed compute_assignment(std::list<Rfn_Tx>& candidates, int& nfixed) override;
  int candidates(std::list<Rfn_Tx>& out) override;
  // The length of the list candidates() would make now, without changing anything.
  int candidate_count() const;
  // Makes room for the link data of station_count stations and the current users (the current
  // assignment stays); false after telling the user when they do not fit in memory.
  bool reserve_link_data(int station_count);
  // Tells the user that the link data of station_count stations and the current users do not
  // fit in memory; false.
  bool refuse_link_data(int station_count);
  void mark_best_set(std::list<int>& numbers) override;
  void mark_used_stations() override;

  // Main view.
  void redraw() override;
  void refit_coordinates();
  void copy_assignment_to_users();

  // File commands.
  void load_terrain();
  void load_base_stations();
  void load_mobile_users();
  void load_distribution(int kind);  // 1 grid, 3 polygon
  void remove_distribution();
  void remove_terrain();
  void store_assignment();

  // User regeneration: a fresh user list from the loaded distribution, or uniform over
  // user_region without one; the users' box and the assignment stay as they were.
  int generate_users() override;

  // Services to the traffic model.
  int set_users(const std::vector<double>& positions, const std::vector<int>& bearers,
                const std::vector<double>& targets, const std::vector<double>& rates, int n, int length) override;
  bool is_indoor(const kit::point& p) override;
  bool choose_file(const std::string& verb, const std::string& kind, std::string& path) override;

  // Parameter dialogs of the Set menu.
  void umts_parameters_dialog();
  void heights_dialog();
  void propagation_model_dialog();
  void simple_parameters_dialog();
  void xia_bertoni_parameters_dialog();
  void search_parameters_dialog();
  void best_set_parameters_dialog();

  // Generation dialogs of the File menu.
  void random_base_stations_dialog();
  void uniform_users_dialog();
  void distributed_users_dialog();
  // Draw and coverage commands, base-station editing.
  void draw_terrain_command();
  void draw_clutter_command();
  void draw_distribution_command();
  void coverage_command();
  void edit_base_station_command();

  // Run-command host.
  bool has_stations_and_users() const override { return !stations.empty() && !users.empty(); }
  kit::window* main_window() override { return window; }
  const Rfn_PlannerParameters& parameters() const override { return *this; }
  const std::list<Rfn_Tx>& station_list() const override { return stations; }
  Rfn_Assignment* current_assignment() override { return assignment; }
  Rfn_GASearch& genetic_search() override;

 private:
  // Checks shared by the generation and best-set dialogs; each shows the first failure's message.
  bool user_count_checks(int count);
  bool activation_check(double percentage);
  bool best_set_tries_checks(int tries, int validations, double requirement);
  // Replace the users: uniform in user_region, or from the loaded distribution (then the
  // users' box becomes the distribution's area; draw_distributed_users leaves the box alone).
  void generate_uniform_users(bool street_only);
  void generate_distributed_users();
  void draw_distributed_users();
};

// The one controller of the program (defined with the other global objects).
extern Rfn_Planner planner;
// The controller's own random source; only the indoor test draws from it.
extern kit::random_source planner_random;
// Set by "Exit"; the main loop ends after the event that set it.
extern bool quit_requested;

// The point of the larger x and the larger y of a and b.
kit::point max_point(const kit::point& a, const kit::point& b);

// Bisection order of a station list with 17 or more stations (fewer are left alone): the
// leaves of a two-dimensional bisection, first split on x, then alternating y and x.
void order_spatially(std::list<Rfn_Tx>& stations);
void bisect_order(bool by_x, std::list<Rfn_Tx>& out, std::list<Rfn_Tx>& part);
