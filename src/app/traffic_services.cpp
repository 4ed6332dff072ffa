// The controller's services to the IMT-2000 traffic model: taking over the generated users, the
// indoor test and the file dialog of the import command.
#include <cfloat>
#include <string>
#include <vector>

#include "app/filename.h"
#include "app/planner.h"
#include "maps/terrain.h"
#include "traffic/distribution.h"

int Rfn_Planner::set_users(const std::vector<double>& positions, const std::vector<int>& bearers,
                           const std::vector<double>& targets, const std::vector<double>& rates, int n, int) {
  // An empty input leaves the users, their box and the assignment as they were and returns the
  // current count.
  if (n == 0) return static_cast<int>(users.size());
  delete_assignment();
  // The box starts inverted so the first user's point sets both corners.
  users_lower_left = kit::point(DBL_MAX, DBL_MAX);
  users_upper_right = kit::point(-DBL_MAX, -DBL_MAX);
  users.clear();
  // n counts entries in pairs: user u reads entries 2u and 2u+1 of positions, targets and bearers,
  // so n equal to 6 makes three users.
  for (int u = 0; u < n / 2; ++u) {
    const kit::point p(positions[2 * u], positions[2 * u + 1]);
    // Entry 2u+1 of targets and of bearers is passed before entry 2u; the rates are looked up by
    // bearer.
    Rfn_Rx rx(kit::d3_point(p.x, p.y, user_height), u, targets[2 * u + 1], targets[2 * u], rx_noise_figure,
              rx_max_power, rx_min_power, rx_gain, 1.0, rates[bearers[2 * u + 1]], rates[bearers[2 * u]],
              bearers[2 * u]);
    // Without a terrain the user is not located on a grid.
    if (terrain != nullptr) rx.locate(terrain->grid());
    users.push_back(rx);
    users_lower_left = point_min(users_lower_left, p);
    users_upper_right = max_point(users_upper_right, p);
  }
  return static_cast<int>(users.size());
}

bool Rfn_Planner::is_indoor(const kit::point& p) {
  // With a terrain the map decides; otherwise a draw from the controller's random source above 0.7
  // counts as indoor.
  if (terrain != nullptr) return !terrain->is_outdoor(p);
  double u = 0.0;
  planner_random >> u;
  return u > 0.7;
}

bool Rfn_Planner::choose_file(const std::string& verb, const std::string& kind, std::string& path) {
  if (window == nullptr) return false;
  Rfn_Filename file(path, ".ent", false);
  return file.file_dialog(verb, kind, window, path);
}
