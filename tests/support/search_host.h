#pragma once
// The controller as a search sees it, for tests and benchmarks: parameters, stations and a current
// assignment of the test's own; the candidates are taken from the stations as the controller takes
// them without a terrain; the other operations do nothing (no main window, no users). Tests that
// script more override them.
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
  Rfn_Computed compute_assignment(std::list<Rfn_Tx>&, int&) override { return Rfn_Computed::impossible; }
  kit::window* main_window() override { return nullptr; }
  const Rfn_PlannerParameters& parameters() const override { return params; }
  Rfn_Assignment* current_assignment() override { return best.get(); }
  void mark_used_stations() override {}
  const std::list<Rfn_Tx>& station_list() const override { return stations; }
  // Fixed stations first (the later one ahead), then the others in list order, excluded ones left
  // out; returns the number of fixed stations.
  int candidates(std::list<Rfn_Tx>& out) override {
    out.clear();
    int nfixed = 0;
    for (const Rfn_Tx& s : stations) {
      if (s.status == tx_fixed) {
        out.push_front(s);
        ++nfixed;
      } else if (s.status != tx_excluded) {
        out.push_back(s);
      }
    }
    return nfixed;
  }
  bool create_assignment(std::list<Rfn_Tx>&) override { return true; }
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
