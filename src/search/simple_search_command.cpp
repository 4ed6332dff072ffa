// Run > "Simple search algorithm" and the search that the algorithm setting chooses; the genetic
// search's record is the controller's.
#include <string>

#include "engine/assignment.h"
#include "kit/format.h"
#include "kit/services.h"
#include "search/ga_search.h"
#include "search/run_commands.h"
#include "search/simple_search.h"

int run_chosen_search(Rfn_RunHost& host, int nfixed, Rfn_Assignment& problem, std::list<Rfn_Tx>& candidates,
                      int try_number) {
  // Setting 0 runs the removal enumerator and 1 the genetic search. Any other value returns
  // search_nothing_better and leaves both problem and the current assignment untouched.
  switch (host.parameters().search_algorithm) {
    case 0:
      return simple_search(host, nfixed, problem, try_number);
    case 1: {
      Rfn_GASearch& ga = host.genetic_search();
      // The mutation probability falls as the candidate list grows. With 20 candidates it is 1 /
      // (1.5 * 20), about 0.033.
      ga.mutation_probability = static_cast<float>(1.0 / (1.5 * static_cast<double>(candidates.size())));
      return ga.run(problem, candidates, try_number, *host.current_assignment());
    }
    default:
      return search_nothing_better;
  }
}

void simple_search_command(Rfn_RunHost& host) {
  kit::services& ui = kit::user_services();
  host.disable_panel();
  begin_stoppable_command(host.main_window());
  if (!host.has_stations_and_users()) {
    ui.message("No base stations or mobile users. Nothing to do?");
    host.enable_panel();
    return;
  }
  std::list<Rfn_Tx> candidates;
  int nfixed = 0;
  const Rfn_Computed computed = host.compute_assignment(candidates, nfixed);
  if (computed != Rfn_Computed::found) {
    // Out of memory, the controller has said so already. A set-up that failed has rebuilt the
    // candidates and may have deleted the assignment: the view is drawn anew.
    if (computed == Rfn_Computed::impossible) ui.message("No assignment with all base stations possible.");
    if (computed == Rfn_Computed::set_up_failed) ui.redraw();
    host.enable_panel();
    return;
  }
  ui.status(" Assignment with all base stations found.");
  ui.redraw();
  // When every candidate is fixed the enumerator has no index it may remove, so no search is
  // started.
  if (nfixed == static_cast<int>(candidates.size())) {
    ui.message("All base stations are fixed. Nothing to do?");
    host.enable_panel();
    return;
  }
  Rfn_Assignment& best = *host.current_assignment();
  const Rfn_PlannerParameters& parameters = host.parameters();
  // problem shares the best assignment's link data and covers the same candidates. The search
  // writes each trial set into problem, while best only receives improvements.
  Rfn_Assignment problem(best.store(), parameters.rx_objective, candidates);
  const int result = run_chosen_search(host, nfixed, problem, candidates, 0);
  // Candidate statuses are taken from the best assignment before the redraw, so the view shows the
  // stations kept.
  host.mark_used_stations();
  ui.redraw();
  // Only an exhausted search space (result 1) is reported as an optimum. Stopped, better-found and
  // nothing-better results are all reported as the best so far.
  const bool optimum = result == search_optimum;
  std::string text = optimum ? "Optimum found: " : "Best solution found so far: ";
  text += kit::format("\\red %d \\blue base stations and ", best.used_count);
  text += kit::format("\\red %e \\blue [W] uplink power sum.", best.total_ul_power);
  text += optimum ? " For more details store and see the assignment file."
                  : " For more details store and examine the assignment file.";
  ui.message(text);
  host.enable_panel();
}
