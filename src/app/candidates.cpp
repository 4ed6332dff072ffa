// Candidate stations of an assignment and the marking of the stations after a search.
#include <iterator>

#include "app/planner.h"
#include "maps/terrain.h"
#include "engine/assignment.h"

namespace {

void sort_by(std::list<Rfn_Tx>& l, bool by_x) {
  if (by_x) {
    l.sort([](const Rfn_Tx& a, const Rfn_Tx& b) { return compare_tx_x(a, b) < 0; });
  } else {
    l.sort([](const Rfn_Tx& a, const Rfn_Tx& b) { return compare_tx_y(a, b) < 0; });
  }
}

// Moves the first half (floor) of from into first and the rest into second.
void split_half(std::list<Rfn_Tx>& from, std::list<Rfn_Tx>& first, std::list<Rfn_Tx>& second) {
  auto mid = std::next(from.begin(), static_cast<long>(from.size() / 2));
  first.splice(first.end(), from, from.begin(), mid);
  second.splice(second.end(), from);
}

// The statuses of the stations that take part in an assignment (the excluded do not).
bool candidate_status(int status) {
  return status == tx_usable || status == tx_selected || status == tx_not_selected || status == tx_fixed;
}

}  // namespace

void bisect_order(bool by_x, std::list<Rfn_Tx>& out, std::list<Rfn_Tx>& part) {
  if (part.size() < 3) {
    out.splice(out.end(), part);
    return;
  }
  sort_by(part, by_x);
  std::list<Rfn_Tx> p1, p2;
  split_half(part, p1, p2);
  bisect_order(!by_x, out, p1);
  bisect_order(!by_x, out, p2);
}

void order_spatially(std::list<Rfn_Tx>& stations) {
  if (stations.size() < 17) return;
  sort_by(stations, true);
  std::list<Rfn_Tx> a, b;
  split_half(stations, a, b);
  bisect_order(false, stations, a);
  bisect_order(false, stations, b);
}

int Rfn_Planner::candidate_count() const {
  int count = 0;
  for (const Rfn_Tx& s : stations)
    if (candidate_status(s.status) && (terrain == nullptr || terrain->contains(s.planar_position()))) ++count;
  return count;
}

int Rfn_Planner::candidates(std::list<Rfn_Tx>& out) {
  out.clear();
  int nfixed = 0;
  if (terrain != nullptr) {
    std::list<Rfn_Tx> excluded;  // in the order of removal
    for (auto it = stations.begin(); it != stations.end();) {
      auto next = std::next(it);
      if (!terrain->contains(it->planar_position())) it->status = tx_excluded;
      if (it->status == tx_excluded) excluded.splice(excluded.end(), stations, it);
      it = next;
    }
    order_spatially(stations);
    stations.splice(stations.end(), excluded);
    int k = 0;
    for (Rfn_Tx& s : stations) s.number = k++;
  }
  for (Rfn_Tx& s : stations) {
    switch (s.status) {
      case tx_usable:
        out.push_back(s);
        break;
      case tx_selected:
      case tx_not_selected:
        s.status = tx_usable;
        out.push_back(s);
        break;
      case tx_fixed:
        out.push_front(s);
        ++nfixed;
        break;
      default:
        break;
    }
  }
  return nfixed;
}

void Rfn_Planner::mark_best_set(std::list<int>& numbers) {
  for (Rfn_Tx& s : stations) {
    if (s.status == tx_usable) s.status = tx_not_selected;
  }
  // A fixed station stays fixed: it must remain a candidate at the next search.
  for (int number : numbers) {
    for (Rfn_Tx& s : stations) {
      if (s.number == number) {
        if (s.status != tx_fixed) s.status = tx_selected;
        break;
      }
    }
  }
}
