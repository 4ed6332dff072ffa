#pragma once
// Run > "Best-set search algorithm": a station set that serves random user sets reliably, not
// just the loaded users. The chosen search runs several times (the tries), each on a freshly
// generated user set; the stations are ranked by how often the tries used them; then a bisection
// on the number of top-ranked stations validates candidate sets on further fresh user sets. A
// set passes when its share of successful validation runs reaches the requirement; the smallest
// passing set found is reported and marked.
//
// The pieces are free functions with their outcomes injected, so that the tries, the validation
// and the bisection can be driven by scripted results.
#include <functional>
#include <list>
#include <vector>

#include "maps/bitvector.h"
#include "network/station.h"

class Rfn_Assignment;
class Rfn_RunHost;

// One search on `problem` (an assignment over `candidates`, every candidate used) that improves
// the host's current assignment; returns a search result code (run_commands.h).
using Rfn_TrySearch =
    std::function<int(int nfixed, Rfn_Assignment& problem, std::list<Rfn_Tx>& candidates, int try_number)>;

// The tries, numbered tries-1 down to 0. Entry t of `history` (m bits, m = number of candidates)
// holds the station numbers that the best assignment of try t used; it stays empty for a try
// without users or without an assignment with all candidates. The completed tries' entries are
// history[first_completed ..]: all of them, or after a stop in try t those of t+1 .. tries-1.
struct Rfn_SearchTries {
  std::vector<Rfn_TxBitvector> history;
  int first_completed = 0;  // lowest completed try number; == tries when none completed
  bool stopped = false;
  bool out_of_memory = false;  // a try's link data did not fit: the tries ended there
};
Rfn_SearchTries run_search_tries(Rfn_RunHost& host, int tries, int nfixed, std::list<Rfn_Tx>& candidates,
                                 const Rfn_TrySearch& search);

// The validation runs of one set of `set_size` stations: `run` makes one run (fresh users, the
// set's assignment) and tells whether all users were served. Status texts after every run; gives
// up (0) as soon as the share (runs - failures) / runs falls below the requirement, when it can
// no longer be met. Returns the share of successful runs when it reaches the requirement, else 0.
double validation_ratio(int runs, double requirement, int set_size, const std::function<bool()>& run);

// The success ratio of the station numbers `set` on the host's validation settings, or 0. Each
// run generates users, builds the assignment over the non-excluded stations in number order with
// only the set's stations used, and runs the power control. A run without users fails, and so
// does every run from the one whose link data did not fit in memory on (out_of_memory set).
double validate_subset(Rfn_RunHost& host, const std::list<Rfn_Tx>& stations, const std::list<int>& set,
                       bool& out_of_memory);

// The bisection over the ranking, starting with its first `avg` stations.
enum class Rfn_BisectionEnd {
  accepted,     // `accepted` passed validation and is the smallest passing set found
  not_matched,  // no set passed before the ranking ran out
  stopped,      // the user stopped; `accepted` is the last set that passed (maybe empty)
};
struct Rfn_Bisection {
  Rfn_BisectionEnd end = Rfn_BisectionEnd::not_matched;
  std::list<int> accepted;
  double ratio = 0.0;  // success share of `accepted`
};
Rfn_Bisection bisect_ranking(std::list<int> ranking, int avg,
                             const std::function<double(const std::list<int>&)>& validate,
                             const std::function<bool()>& stop_requested);

// The whole command with the per-try search given.
void best_set_search(Rfn_RunHost& host, const Rfn_TrySearch& search);
// The menu command: the per-try search by the host's algorithm setting.
void best_set_search_command(Rfn_RunHost& host);
