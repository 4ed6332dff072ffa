#pragma once
// The Run menu's commands and the stop prompt that every search polls between two steps.
// The commands reach the controller through Rfn_RunHost (implemented by the application
// controller) and its user services through kit::user_services().
#include <list>

#include "network/planner_parameters.h"
#include "network/station.h"

namespace kit {
class window;
}
class Rfn_Assignment;
class Rfn_GASearch;

// Outcome of the controller's complete computation.
enum class Rfn_Computed {
  found,          // an assignment with all candidates
  impossible,     // no assignment with all candidates exists
  out_of_memory,  // the link data do not fit: the controller told so, nothing changed
  set_up_failed,  // the link data's set-up ran out of memory although they fit: the controller
                  // told so; the candidate list was rebuilt (stations renumbered, selected ones
                  // usable again) and the current assignment may be gone
};

// The controller's operations that the Run commands use.
class Rfn_RunHost {
 public:
  virtual ~Rfn_RunHost() = default;
  virtual void disable_panel() = 0;  // grey out the menu bar while a command runs
  virtual void enable_panel() = 0;
  virtual bool has_stations_and_users() const = 0;
  // Builds the candidate list, sets up the link data and runs the power control with every
  // candidate used. When the link data do not fit in memory, the controller shows why and the
  // stations, users and current assignment stay as they were (out_of_memory); when the set-up
  // runs out of memory all the same, it shows why and the stations are left as the candidate
  // list made them (set_up_failed).
  virtual Rfn_Computed compute_assignment(std::list<Rfn_Tx>& candidates, int& nfixed) = 0;
  virtual kit::window* main_window() = 0;
  // The controller's parameters (stagnation limit, down-link switch, algorithm, objective,
  // best-set search and validation settings).
  virtual const Rfn_PlannerParameters& parameters() const = 0;
  // The controller's current assignment, which a search keeps as its best so far; null when
  // none exists.
  virtual Rfn_Assignment* current_assignment() = 0;
  // Sets every candidate's status from the current assignment: used or not selected.
  virtual void mark_used_stations() = 0;

  // The station list; a station's number is its position in it, excluded stations last.
  virtual const std::list<Rfn_Tx>& station_list() const = 0;
  // The candidate list (fixed stations first, excluded ones left out); renumbers the station
  // list when a terrain is loaded. Returns the number of fixed stations.
  virtual int candidates(std::list<Rfn_Tx>& out) = 0;
  // Replaces the current assignment by a new one over the candidates and the current users (the
  // gain matrix is computed anew), every user at its best server. False when the link data do not
  // fit in memory: the controller has told so, and the current assignment is kept when the
  // memory was found short before the set-up (otherwise there is none).
  virtual bool create_assignment(std::list<Rfn_Tx>& candidates) = 0;
  // Power control (and down-link check when switched on) on the current assignment; false
  // without one.
  virtual bool run_assignment() = 0;
  virtual void delete_assignment() = 0;
  // Draws a fresh user list with the current settings; returns the number of users drawn.
  virtual int generate_users() = 0;
  // The listed stations become selected, the other usable stations not selected.
  virtual void mark_best_set(std::list<int>& numbers) = 0;
  // The genetic search's record: its settings, kept from one run to the next.
  virtual Rfn_GASearch& genetic_search() = 0;
};

// The controller as the searches reach it; installed at start-up. Returns the previous one.
Rfn_RunHost* install_run_host(Rfn_RunHost* host);
// The installed controller, or null.
Rfn_RunHost* run_host();

// Result codes shared by the searches.
enum Rfn_SearchResult : int {
  search_optimum = 1,         // the search space was exhausted
  search_better_found = 2,    // a better assignment was found
  search_nothing_better = 3,  // nothing better found
  search_stopped = 4,         // the user stopped the search
};

// Run > "Compute Assignment": one power-controlled assignment of all users to all candidates.
void compute_assignment_command(Rfn_RunHost& host);

// The search that the controller's algorithm setting chooses, on `problem` (a record over
// `candidates` with every candidate used), improving the controller's current assignment:
// 0 the simple search, 1 the genetic search; any other setting runs nothing. try_number is the
// best-set search's try (0 otherwise). Returns a search result code, 3 for other settings.
int run_chosen_search(Rfn_RunHost& host, int nfixed, Rfn_Assignment& problem, std::list<Rfn_Tx>& candidates,
                      int try_number);

// Run > "Simple search algorithm": the assignment with all candidates, then a search for one
// with fewer stations by the controller's algorithm setting; marks the used stations and
// reports the best assignment found.
void simple_search_command(Rfn_RunHost& host);

// Called by a command before its first stop poll: forgets the presses of the main window that
// were pending when the command started, so that only presses made during the command raise
// the stop question. Other pending events (a close of the window) stay.
void begin_stoppable_command(kit::window* main_window);
// Polls the main window without waiting; a press there raises "Do you want to stop the
// search?" and the answer is returned. False without a window or without a press.
bool search_stop_requested(kit::window* main_window);
