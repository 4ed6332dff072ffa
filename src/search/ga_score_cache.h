#pragma once
// Scores of the genetic search by decoded station set, within one run. The power control depends
// on the used flags only (on a store that stays as it is during the run), so a set evaluated
// once gives the same score and feasibility every time.
//
// Kept apart from GAlib's headers: their global comparison templates would capture the
// container's iterator comparisons.
#include <string>
#include <unordered_map>
#include <vector>

class Rfn_ScoreCache {
 public:
  struct entry {
    float score = 0.0f;
    bool feasible = false;
  };

  // Forgets every score when `owner` (the problem record) is not the one of the stored scores.
  void bind(const void* owner);
  void clear();
  // The stored entry of the used flags, or null.
  const entry* find(const std::vector<int>& used);
  // Stores the entry of the used flags of the last find.
  void store(const entry& e);
  bool on = true;
  long power_controls = 0;  // evaluations that ran the power control

 private:
  const void* owner_ = nullptr;
  std::string key_;
  std::unordered_map<std::string, entry> entries_;
};
