#include "search/best_set_search.h"

#include <iterator>
#include <span>

#include "engine/assignment.h"
#include "kit/format.h"
#include "kit/services.h"
#include "network/planner_parameters.h"
#include "search/best_set_ranking.h"
#include "search/run_commands.h"

namespace {

// Sets in `entry` the station numbers of the candidates that `a` uses.
void record_used(const Rfn_Assignment& a, Rfn_TxBitvector& entry) {
  for (std::size_t i = 0; i < a.used.size(); ++i) {
    const int k = a.number[i];
    if (a.used[i] != 0 && k >= 0 && static_cast<uint32_t>(k) < entry.nbits) entry.set(static_cast<uint32_t>(k));
  }
}

// Moves up to `count` entries from the front of `from` to the back of `to`.
void move_front_to_back(std::list<int>& from, std::list<int>& to, std::size_t count) {
  for (std::size_t i = 0; i < count && !from.empty(); ++i) to.splice(to.end(), from, from.begin());
}

// Moves up to `count` entries, one by one, from the back of `from` to the front of `to`, so
// that both keep the ranking order.
void move_back_to_front(std::list<int>& from, std::list<int>& to, std::size_t count) {
  for (std::size_t i = 0; i < count && !from.empty(); ++i) to.splice(to.begin(), from, std::prev(from.end()));
}

}  // namespace

Rfn_SearchTries run_search_tries(Rfn_RunHost& host, int tries, int nfixed, std::list<Rfn_Tx>& candidates,
                                 const Rfn_TrySearch& search) {
  kit::services& ui = kit::user_services();
  const auto m = static_cast<uint32_t>(candidates.size());
  Rfn_SearchTries out;
  if (tries < 0) tries = 0;
  out.history.assign(static_cast<std::size_t>(tries), Rfn_TxBitvector(m, true));
  out.first_completed = tries;
  for (int t = tries - 1; t >= 0; --t) {
    if (host.generate_users() == 0) {
      ui.status(" Empty mobile user list generated ?!.");
      out.first_completed = t;
      continue;
    }
    if (!host.create_assignment(candidates)) {
      out.out_of_memory = true;
      break;
    }
    host.current_assignment()->use_all();
    ui.redraw();
    if (!host.run_assignment()) {
      ui.status(" No assignment with all base stations possible.");
      out.first_completed = t;
      continue;
    }
    host.current_assignment()->update_sums();
    ui.status(" Assignment with all base stations found.");
    ui.redraw();
    Rfn_Assignment problem(host.current_assignment()->store(), host.parameters().rx_objective, candidates);
    const int result = search(nfixed, problem, candidates, t);
    ui.redraw();
    if (result == search_stopped) {
      out.stopped = true;
      break;
    }
    record_used(*host.current_assignment(), out.history[static_cast<std::size_t>(t)]);
    out.first_completed = t;
  }
  return out;
}

double validation_ratio(int runs, double requirement, int set_size, const std::function<bool()>& run) {
  if (runs <= 0) return 0.0;
  kit::services& ui = kit::user_services();
  int fails = 0;
  for (int left = runs - 1; left >= 0; --left) {
    if (run()) {
      ui.status(kit::format(" Assignment with all BS found (%d,%d,%d).", set_size, left, fails));
      ui.redraw();
    } else {
      ++fails;
      ui.status(kit::format(" No assignment with all BS possible (%d,%d,%d).", set_size, left, fails));
    }
    // Give up once the requirement can no longer be met: even if every run still to come
    // succeeds, the share of successes is at most (runs - fails) / runs. The same division as
    // the final share, so both tests agree at every boundary (1 - 0.9 is not 1/10 in binary).
    if (static_cast<double>(runs - fails) / runs < requirement) return 0.0;
  }
  const double r = static_cast<double>(runs - fails) / runs;
  return r >= requirement ? r : 0.0;
}

double validate_subset(Rfn_RunHost& host, const std::list<Rfn_Tx>& stations, const std::list<int>& set,
                       bool& out_of_memory) {
  // The candidates in station-number order: position i holds station number i, so the set's
  // numbers are the candidate indices of the assignment.
  std::list<Rfn_Tx> in_number_order;
  for (const Rfn_Tx& s : stations) {
    if (s.status == tx_excluded) break;
    in_number_order.push_back(s);
  }
  const Rfn_PlannerParameters& p = host.parameters();
  return validation_ratio(p.validation_tries, p.validation_requirement, static_cast<int>(set.size()), [&] {
    // Without users the power control succeeds trivially; such a run proves nothing.
    if (out_of_memory || host.generate_users() == 0) return false;
    if (!host.create_assignment(in_number_order)) {
      out_of_memory = true;
      return false;
    }
    Rfn_Assignment& a = *host.current_assignment();
    a.set_used(set);
    if (!host.run_assignment()) return false;
    a.update_sums();
    return true;
  });
}

Rfn_Bisection bisect_ranking(std::list<int> rest, int avg, const std::function<double(const std::list<int>&)>& validate,
                             const std::function<bool()>& stop_requested) {
  Rfn_Bisection out;
  std::list<int> set;  // under validation: always a prefix of the ranking, `rest` the remainder
  move_front_to_back(rest, set, avg < 0 ? 0 : static_cast<std::size_t>(avg));
  std::size_t step = rest.size();
  for (;;) {
    if (stop_requested()) {
      out.end = Rfn_BisectionEnd::stopped;
      return out;
    }
    const double r = validate(set);
    const bool failed = r == 0.0;
    if (!failed) {
      out.accepted = set;
      out.ratio = r;
    }
    if (!out.accepted.empty() && step == 1) {
      out.end = Rfn_BisectionEnd::accepted;
      return out;
    }
    step = (step + 1) / 2;
    if (failed) {
      move_front_to_back(rest, set, step);
    } else {
      move_back_to_front(set, rest, step);
    }
    if (rest.empty()) {
      out.end = out.accepted.empty() ? Rfn_BisectionEnd::not_matched : Rfn_BisectionEnd::accepted;
      return out;
    }
    // The next set would be the accepted one again.
    if (!out.accepted.empty() && out.accepted.size() == set.size()) {
      out.end = Rfn_BisectionEnd::accepted;
      return out;
    }
  }
}

void best_set_search(Rfn_RunHost& host, const Rfn_TrySearch& search) {
  kit::services& ui = kit::user_services();
  host.disable_panel();
  begin_stoppable_command(host.main_window());
  if (host.station_list().empty()) {
    ui.message("No base stations. Nothing to do?");
    host.enable_panel();
    return;
  }
  std::list<Rfn_Tx> candidates;
  const int nfixed = host.candidates(candidates);
  if (static_cast<std::size_t>(nfixed) == candidates.size()) {
    ui.message("All base stations are fixed. Nothing to do?");
    host.enable_panel();
    return;
  }

  const Rfn_SearchTries tries = run_search_tries(host, host.parameters().search_tries, nfixed, candidates, search);
  if (tries.out_of_memory) {
    // The controller has told why; the last try's assignment (if any) is gone.
    host.delete_assignment();
    ui.redraw();
    host.enable_panel();
    return;
  }
  const std::span<const Rfn_TxBitvector> completed(tries.history.begin() + tries.first_completed,
                                                   tries.history.end());
  std::list<int> ranking;
  const int avg = rank_by_frequency(completed, ranking);
  if (ranking.empty()) {
    if (!tries.stopped) ui.message("Cannot find better subset of base stations.");
    // The view still shows the last try's assignment, which is gone now.
    host.delete_assignment();
    ui.redraw();
    host.enable_panel();
    return;
  }

  // A validation run whose link data do not fit ends the bisection as a stop does (the controller
  // has told why).
  bool out_of_memory = false;
  Rfn_Bisection b = bisect_ranking(
      std::move(ranking), avg,
      [&](const std::list<int>& set) { return validate_subset(host, host.station_list(), set, out_of_memory); },
      [&] { return out_of_memory || search_stop_requested(host.main_window()); });
  if (out_of_memory) b.end = Rfn_BisectionEnd::stopped;  // also when the ranking ran out with it
  switch (b.end) {
    case Rfn_BisectionEnd::accepted:
      ui.message(kit::format(
          "Validation yielded %.2f%% with %d base stations. The average number of base stations in the search was %d.",
          b.ratio * 100.0, static_cast<int>(b.accepted.size()), avg));
      break;
    case Rfn_BisectionEnd::not_matched:
      ui.message("Validation did not match requirements.");
      break;
    case Rfn_BisectionEnd::stopped:
      break;
  }
  host.mark_best_set(b.accepted);
  host.delete_assignment();
  ui.redraw();
  host.enable_panel();
}
