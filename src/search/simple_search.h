#pragma once
// The simple search: tries subsets of the candidate stations by removing sets of non-fixed
// candidates, runs the up-link power control on the stations that remain and keeps the best
// feasible assignment in the controller's current assignment. Which sets are tried, and in which
// order, is decided by the removal-set enumerator: a halving phase first moves the number of
// removed stations up and down by halving steps, then a systematic phase walks through removal
// sets in lexicographic order, always aiming one station below the best size found. It gives up
// after a run of sets without a new best size (the stagnation limit) or when no set is left.
//
// Candidate indices 0..f-1 are the fixed stations and are never removed; f..n-1 may be.
#include <vector>

class Rfn_Assignment;
class Rfn_RunHost;

class Rfn_RemovalEnumerator {
 public:
  // n candidates, the first nfixed of them fixed; k is the stagnation exponent (0 no limit, else
  // the limit is 2^(k-1); k is taken within 0..31).
  Rfn_RemovalEnumerator(int n, int k, int nfixed);
  ~Rfn_RemovalEnumerator() = default;

  // Moves R to the next set to try; false when the search is to end (exhausted tells why).
  bool next();
  // flags[i] = 0 for every removed index, 1 for every other index in 0..n-1; count = n - |R|.
  // flags must hold n entries.
  void write_flags(std::vector<int>& flags, int& count) const;
  void reject();  // the current set was infeasible
  void accept();  // the current set was feasible

  int kept() const { return n - static_cast<int>(R.size()); }

  int n;                  // number of candidates
  int f;                  // first index that may be removed
  int L;                  // stagnation limit; 0 means none
  int c = 0;              // stagnation counter
  int best;               // smallest number of kept stations found feasible so far
  int step;               // step of the halving phase
  bool ok = true;         // the last set was feasible
  bool exhausted = false; // the enumeration ran out of sets
  bool halving = true;    // the halving phase is on
  // Removed candidate indices, strictly ascending. Room for all n is reserved at construction,
  // so moving from set to set never allocates.
  std::vector<int> R;

 private:
  // Steps 3 and 4 of next: after an infeasible set, or when the indices to remove do not fit.
  bool step_back();
  void halve_step();
  void append_after_last(int count);
  void remove_last(int count);
};

// Search from the problem, a record over the candidate list with every candidate used; the best
// so far is the controller's current assignment, which receives every improvement. try_number
// is the best-set search's try (0 for "Simple search algorithm"); it only changes the status
// text. Returns a search result code (run_commands.h): 1 the enumeration was exhausted, 2 better
// found, 3 nothing better, 4 stopped. The problem keeps the last set tried.
int simple_search(int nfixed, Rfn_Assignment& problem, int try_number);
// The same with the controller given (the installed one above).
int simple_search(Rfn_RunHost& host, int nfixed, Rfn_Assignment& problem, int try_number);
