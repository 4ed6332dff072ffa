#include "search/simple_search.h"

#include <algorithm>
#include <iostream>

#include "engine/assignment.h"
#include "engine/link_data.h"
#include "kit/format.h"
#include "kit/services.h"
#include "search/run_commands.h"

namespace {

// Largest stagnation exponent: 2^(k-1) must fit a 32-bit int.
constexpr int max_stagnation_exponent = 31;

}  // namespace

Rfn_RemovalEnumerator::Rfn_RemovalEnumerator(int n_, int k, int nfixed)
    : n(std::max(n_, 0)),
      f(std::clamp(nfixed, 0, std::max(n_, 0))),
      L(0),
      best(n),
      step(n / 2) {
  k = std::clamp(k, 0, max_stagnation_exponent);
  if (k >= 1) L = static_cast<int>(1u << (k - 1));
  R.reserve(static_cast<size_t>(n));
}

void Rfn_RemovalEnumerator::halve_step() {
  // A step of 0 (a single removable candidate) counts as 1; otherwise the same set would be
  // tried again and again.
  step = std::max((step + 1) / 2, 1);
  if (step == 1) halving = false;
}

void Rfn_RemovalEnumerator::append_after_last(int count) {
  for (int i = 0; i < count; ++i) R.push_back(R.back() + 1);
}

void Rfn_RemovalEnumerator::remove_last(int count) {
  // R may hold fewer entries than asked for when most candidates are fixed.
  const int removed = std::min(count, static_cast<int>(R.size()));
  R.resize(R.size() - static_cast<size_t>(removed));
}

bool Rfn_RemovalEnumerator::next() {
  if (L != 0 && c > L) return false;
  if (f >= n) {  // nothing may be removed: no set to try
    exhausted = true;
    return false;
  }
  if (ok) {
    if (R.empty()) {
      // The first set: f, f+1, ..., max(f, step).
      R.push_back(f);
      for (int i = f; i <= step - 1; ++i) R.push_back(R.back() + 1);
      return true;
    }
    if (halving) halve_step();
    const int kept_now = kept();
    const int d = n - 1 - R.back();
    int e = kept_now - best;
    if (kept_now == best) e += step;
    if (d > 0 && e <= d) {
      append_after_last(e);
      // When every candidate is now removed the appended indices stay and the step goes on.
      if (static_cast<int>(R.size()) < n) return true;
    }
  }
  return step_back();
}

bool Rfn_RemovalEnumerator::step_back() {
  if (halving) {
    halve_step();
    if (step != 1) {
      remove_last(step);
      return true;
    }
  }
  // Systematic phase: the lexicographic successor aiming at best kept stations.
  if (R.empty()) {
    exhausted = true;
    return false;
  }
  int e = kept() - best;
  int d = 0;
  for (;;) {
    d = n - 1 - R.back();
    if (d > e) break;
    R.pop_back();
    ++e;
    if (R.empty()) {
      exhausted = true;
      return false;
    }
  }
  if (d > 0) {
    ++R.back();
    append_after_last(kept() - best);
    return true;
  }
  // Fewer than best stations remain and the last index stands at n - 1.
  R.pop_back();
  if (R.empty()) {
    exhausted = true;
    return false;
  }
  ++R.back();
  return true;
}

void Rfn_RemovalEnumerator::write_flags(std::vector<int>& flags, int& count) const {
  std::fill(flags.begin(), flags.begin() + n, 1);
  for (int i : R) flags[static_cast<size_t>(i)] = 0;
  count = kept();
}

void Rfn_RemovalEnumerator::accept() {
  if (L != 0 && !halving) ++c;
  if (kept() < best) {
    best = kept();
    c = 0;
  }
  ok = true;
}

void Rfn_RemovalEnumerator::reject() {
  if (!halving) ++c;
  ok = false;
}

int simple_search(int nfixed, Rfn_Assignment& problem, int try_number) {
  Rfn_RunHost* host = run_host();
  if (host == nullptr) return search_nothing_better;
  return simple_search(*host, nfixed, problem, try_number);
}

int simple_search(Rfn_RunHost& host, int nfixed, Rfn_Assignment& problem, int try_number) {
  Rfn_Assignment* best = host.current_assignment();
  Rfn_LinkData* store = problem.store();
  if (best == nullptr || store == nullptr) return search_nothing_better;
  const Rfn_PlannerParameters& parameters = host.parameters();
  kit::services& ui = kit::user_services();

  bool found = false;
  int result = search_nothing_better;
  // The problem's used count equals its candidate count when the search starts.
  Rfn_RemovalEnumerator sets(std::min(problem.used_count, problem.candidate_count()),
                             parameters.max_stagnation, nfixed);
  while (sets.next()) {
    sets.write_flags(problem.used, problem.used_count);
    // The down-link check, the dearer part, only for sets not larger than the best so far.
    const bool downlink = parameters.validate_downlink && problem.used_count <= best->used_count;
    if (store->assign_power(problem, downlink)) {
      sets.accept();
      if (problem.better_than(*best, true)) {
        found = true;
        *best = problem;
        std::cout << "power sum: " << best->total_ul_power << std::endl;
        ui.redraw();
        if (try_number != 0)
          ui.status(kit::format(" (%d) Best assignment: %d BS, %g [W].", try_number,
                                best->used_count, best->total_ul_power));
        else
          ui.status(kit::format(" Best assignment: %d BS, %g [W].", best->used_count,
                                best->total_ul_power));
      }
    } else {
      sets.reject();
    }
    if (ui.stop_requested()) {
      result = search_stopped;
      break;
    }
  }
  if (result == search_nothing_better) {
    if (found) result = search_better_found;
    if (sets.exhausted) result = search_optimum;
  }
  return result;
}
