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

bool Rfn_Planner::refuse_link_data(int station_count) {
  message(Rfn_LinkData::memory_refusal(station_count, static_cast<int>(users.size())));
  return false;
}

bool Rfn_Planner::reserve_link_data(int station_count) {
  return link_data_store.reserve(station_count, static_cast<int>(users.size())) || refuse_link_data(station_count);
}

bool Rfn_Planner::create_assignment(std::list<Rfn_Tx>& candidate_list) {
  // The memory is made sure of before the current assignment goes.
  if (!reserve_link_data(static_cast<int>(candidate_list.size()))) return false;
  delete_assignment();
  if (!link_data_store.setup(candidate_list, users, *this, terrain))
    return refuse_link_data(static_cast<int>(candidate_list.size()));
  link_data_store.tolerance = tolerance;
  link_data_store.max_iterations = max_iterations < 0 ? 0u : static_cast<unsigned>(max_iterations);
  link_data_store.validate = validate_downlink;
  assignment = new Rfn_Assignment(&link_data_store, rx_objective, candidate_list);
  assignment->best_server();
  return true;
}

bool Rfn_Planner::run_assignment() {
  if (assignment == nullptr) return false;
  return assignment->store()->assign_power(*assignment, validate_downlink);
}

Rfn_Computed Rfn_Planner::compute_assignment(std::list<Rfn_Tx>& candidate_list, int& nfixed) {
  candidate_list.clear();
  // Before the candidate list is made: it reorders and renumbers the stations.
  if (!reserve_link_data(candidate_count())) return Rfn_Computed::out_of_memory;
  nfixed = candidates(candidate_list);
  if (candidate_list.empty()) {
    // Every station is off the terrain or excluded: there is nothing to assign users to.
    delete_assignment();
    return Rfn_Computed::impossible;
  }
  if (!create_assignment(candidate_list)) return Rfn_Computed::set_up_failed;
  assignment->use_all();
  if (!run_assignment()) return Rfn_Computed::impossible;
  assignment->update_sums();
  return Rfn_Computed::found;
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
