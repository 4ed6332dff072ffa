#pragma once
// The controller as a search sees it, for tests and benchmarks: parameters and a current
// assignment of the test's own; the other operations do nothing (no main window, no candidates,
// no users). Tests that script more override them.
#include <list>
#include <memory>

#include "engine/assignment.h"
#include "search/ga_search.h"
#include "search/run_commands.h"

class search_host : public Rfn_RunHost {
 public:
  void disable_panel() override {}
  void enable_panel() override {}
  bool has_stations_and_users() const override { return true; }
  bool compute_assignment(std::list<Rfn_Tx>&, int&) override { return false; }
  kit::window* main_window() override { return nullptr; }
  const Rfn_PlannerParameters& parameters() const override { return params; }
  Rfn_Assignment* current_assignment() override { return best.get(); }
  void mark_used_stations() override {}
  const std::list<Rfn_Tx>& station_list() const override { return stations; }
  int candidates(std::list<Rfn_Tx>& out) override {
    out.clear();
    return 0;
  }
  void create_assignment(std::list<Rfn_Tx>&) override {}
  bool run_assignment() override { return false; }
  void delete_assignment() override { best.reset(); }
  int generate_users() override { return 0; }
  void mark_best_set(std::list<int>&) override {}
  Rfn_GASearch& genetic_search() override { return ga; }
  Rfn_PlannerParameters params;
  std::list<Rfn_Tx> stations;
  std::unique_ptr<Rfn_Assignment> best;
  Rfn_GASearch ga;
};
