#pragma once
// The controller as a search sees it, for tests and benchmarks: parameters and a current
// assignment of the test's own; the other operations do nothing (no main window, no candidates).
#include <list>
#include <memory>

#include "engine/assignment.h"
#include "search/run_commands.h"

class search_host final : public Rfn_RunHost {
 public:
  void disable_panel() override {}
  void enable_panel() override {}
  bool has_stations_and_users() const override { return true; }
  bool compute_assignment(std::list<Rfn_Tx>&, int&) override { return false; }
  kit::window* main_window() override { return nullptr; }
  const Rfn_PlannerParameters& parameters() const override { return params; }
  Rfn_Assignment* current_assignment() override { return best.get(); }
  void mark_used_stations() override {}
  Rfn_PlannerParameters params;
  std::unique_ptr<Rfn_Assignment> best;
};
