#pragma once
// The ranking of the best-set search: the stations ordered by how often the search tries chose
// them. Every try leaves the set of station numbers its best assignment used (a bit set of one
// bit per candidate); the ranking starts with the station most tries used, and each next station
// is the one used most often together with all stations ranked so far (relaxed to all but one,
// all but two, ... when no try holds all of them).
#include <list>
#include <span>
#include <vector>

#include "maps/bitvector.h"

// Ranks the stations used in `entries` (all of one size n) into `ranking`, most frequent first;
// ranks every station that some entry holds. Returns the mean number of stations per entry,
// raised to the next whole number (empty entries count); 0 without entries.
int rank_by_frequency(std::span<const Rfn_TxBitvector> entries, std::list<int>& ranking);

// The next station of the ranking after the stations in `ranked`: the station not in `ranked`
// held by most entries that hold every member of `ranked`; when no such entry holds one, by
// most entries that miss at most 1, 2, ... members. Ties go to the highest station number.
// `counts` is a work array (resized to n). Returns -1 when no entry holds a further station.
int pick_next_by_frequency(std::span<const Rfn_TxBitvector> entries, std::vector<int>& counts,
                           const Rfn_TxBitvector& ranked);
