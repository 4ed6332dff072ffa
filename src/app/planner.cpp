// The controller's destructor and the assignment life cycle: delete, create (link-data set-up
// plus a record started at the best servers), run (power control with the down-link check),
// the complete computation of the Run command, and the marking of the stations after a search.
#include <vector>

#include "app/globals.h"
#include "app/planner.h"
#include "maps/terrain.h"
#include "engine/assignment.h"
#include "traffic/distribution.h"

Rfn_Planner::~Rfn_Planner() {
  kit::services* previous = kit::install_services(nullptr);
  if (previous != this) kit::install_services(previous);
  Rfn_RunHost* previous_host = install_run_host(nullptr);
  if (previous_host != this) install_run_host(previous_host);
  delete_assignment();
  if (terrain != nullptr) terrain->unref();
  terrain = nullptr;
  if (distribution != nullptr) distribution->unref();
  distribution = nullptr;
}

Rfn_GASearch& Rfn_Planner::genetic_search() { return ga_search; }

void Rfn_Planner::delete_assignment() {
  delete assignment;
  assignment = nullptr;
}

void Rfn_Planner::create_assignment(std::list<Rfn_Tx>& candidate_list) {
  delete_assignment();
  link_data_store.setup(candidate_list, users, *this, terrain);
  link_data_store.tolerance = tolerance;
  link_data_store.max_iterations = max_iterations < 0 ? 0u : static_cast<unsigned>(max_iterations);
  link_data_store.validate = validate_downlink;
  assignment = new Rfn_Assignment(&link_data_store, rx_objective, candidate_list);
  assignment->best_server();
}

bool Rfn_Planner::run_assignment() {
  if (assignment == nullptr) return false;
  return assignment->store()->assign_power(*assignment, validate_downlink);
}

bool Rfn_Planner::compute_assignment(std::list<Rfn_Tx>& candidate_list, int& nfixed) {
  candidate_list.clear();
  nfixed = candidates(candidate_list);
  if (candidate_list.empty()) {
    // Every station is off the terrain or excluded: there is nothing to assign users to.
    delete_assignment();
    return false;
  }
  create_assignment(candidate_list);
  assignment->use_all();
  if (!run_assignment()) return false;
  assignment->update_sums();
  return true;
}

void Rfn_Planner::mark_used_stations() {
  if (assignment == nullptr) return;
  const std::size_t n = assignment->used.size();
  std::vector<int> used_by_number(n, 0);
  for (std::size_t i = n; i-- > 0;) {
    const int k = assignment->number[i];
    if (assignment->used[i] != 0 && k >= 0 && static_cast<std::size_t>(k) < n) used_by_number[k] = 1;
  }
  for (Rfn_Tx& s : stations) {
    if (s.status == tx_usable) s.status = tx_not_selected;
  }
  std::size_t k = 0;
  for (auto it = stations.begin(); it != stations.end() && k < n; ++it, ++k) {
    if (used_by_number[k] == 1 && it->status != tx_fixed) it->status = tx_selected;
  }
}
