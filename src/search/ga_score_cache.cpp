/*
 * Caches each evaluated station set's score and feasibility, keyed by the used flags. find builds
 * the key and keeps it in key_, so store files its entry under the set looked up last.
 */
#include "search/ga_score_cache.h"

void Rfn_ScoreCache::bind(const void* owner) {
  if (owner == owner_) return;
  entries_.clear();
  owner_ = owner;
}

void Rfn_ScoreCache::clear() {
  entries_.clear();
  owner_ = nullptr;
  power_controls = 0;
}

const Rfn_ScoreCache::entry* Rfn_ScoreCache::find(const std::vector<int>& used) {
  key_.assign(used.begin(), used.end());
  auto hit = entries_.find(key_);
  return hit == entries_.end() ? nullptr : &hit->second;
}

void Rfn_ScoreCache::store(const entry& e) { entries_[key_] = e; }
