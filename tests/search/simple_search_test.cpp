// The removal-set enumerator (its sets, its phases and its stagnation limit, over every small
// case) and the simple search on small hand-filled link-data stores: result codes, the copy of
// improvements into the controller's assignment, the "power sum: " lines, the status texts and
// the stop prompt.
#include <gtest/gtest.h>

#include <bitset>
#include <functional>
#include <list>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assignment.h"
#include "engine/engine_fixtures.h"
#include "kit/format.h"
#include "kit/services.h"
#include "search/run_commands.h"
#include "search/simple_search.h"
#include "support/search_host.h"

namespace {

using index_set = std::vector<int>;

// Feasibility of a set by its kept flags (bit i set: candidate i kept).
using oracle = std::function<bool(unsigned kept_mask)>;

unsigned kept_mask(const Rfn_RemovalEnumerator& e) {
  unsigned mask = (1u << e.n) - 1u;
  for (int i : e.R) mask &= ~(1u << i);
  return mask;
}

// The sets an enumeration tries under an oracle, at most `limit` of them.
std::vector<index_set> sets_tried(int n, int k, int f, const oracle& feasible, int limit) {
  Rfn_RemovalEnumerator e(n, k, f);
  std::vector<index_set> out;
  while (static_cast<int>(out.size()) < limit && e.next()) {
    out.push_back(e.R);
    if (feasible(kept_mask(e)))
      e.accept();
    else
      e.reject();
  }
  return out;
}

TEST(RemovalEnumerator, StartValuesAndFirstSet) {
  const struct {
    int n, k, f;
    int limit;
    index_set first;
  } cases[] = {
      {10, 7, 0, 64, {0, 1, 2, 3, 4, 5}},  // 4 stations kept
      {10, 7, 3, 64, {3, 4, 5}},
      {10, 7, 6, 64, {6}},
      {10, 0, 0, 0, {0, 1, 2, 3, 4, 5}},  // no stagnation limit
      {10, 1, 0, 1, {0, 1, 2, 3, 4, 5}},
      {10, 31, 0, 1 << 30, {0, 1, 2, 3, 4, 5}},
      {1, 7, 0, 64, {0}},
      {2, 7, 0, 64, {0, 1}},  // keeps no station
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.n << " k=" << c.k << " f=" << c.f);
    Rfn_RemovalEnumerator e(c.n, c.k, c.f);
    EXPECT_EQ(e.L, c.limit);
    EXPECT_EQ(e.best, c.n);
    EXPECT_EQ(e.step, c.n / 2);
    EXPECT_EQ(e.c, 0);
    EXPECT_TRUE(e.ok && e.halving && !e.exhausted && e.R.empty());
    ASSERT_TRUE(e.next());
    EXPECT_EQ(e.R, c.first);
    std::vector<int> flags(c.n, 7);
    int count = -1;
    e.write_flags(flags, count);
    EXPECT_EQ(count, c.n - static_cast<int>(c.first.size()));
    for (int i = 0; i < c.n; ++i)
      EXPECT_EQ(flags[i], std::find(c.first.begin(), c.first.end(), i) == c.first.end() ? 1 : 0) << i;
  }
}

TEST(RemovalEnumerator, SetSequences) {
  const oracle all = [](unsigned) { return true; };
  const oracle none = [](unsigned) { return false; };
  const struct {
    const char* what;
    int n, k, f;
    oracle feasible;
    std::vector<index_set> sets;
  } cases[] = {
      {"halving up then the systematic phase aims below the best", 10, 2, 0, all,
       {{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 9},
        {0, 1, 2, 3, 4, 5, 6, 8, 9}, {0, 1, 2, 3, 4, 5, 7, 8, 9}}},
      {"halving down after infeasible sets, then lexicographic successors", 10, 2, 0, none,
       {{0, 1, 2, 3, 4, 5}, {0, 1, 2}, {0}, {1}, {2}, {3}}},
      // Keeping at least 7: {0,1,2} is the first feasible set, then step 2 more fail to fit the
      // best, the phase ends and the search aims at 6 kept.
      {"a monotone oracle", 10, 2, 0, [](unsigned m) { return std::bitset<32>(m).count() >= 7; },
       {{0, 1, 2, 3, 4, 5}, {0, 1, 2}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 5}, {0, 1, 2, 3, 6}, {0, 1, 2, 3, 7}}},
      // Appending makes every candidate removed: the indices stay and the step goes on, so the
      // next set moves the last index instead of trying the empty one.
      {"all removed after an append", 4, 0, 0, all, {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}},
      // More fixed than removable: the halving step asks for more removals than R holds.
      // {6} fails, 3 removals are asked of one entry: the next set keeps everything, then the
      // first set comes again with the smaller step.
      {"step larger than R", 10, 2, 6, [](unsigned m) { return m == 0x3FFu; },
       {{6}, {}, {6}, {}, {6}, {7}, {8}, {9}}},
      // One removable candidate: the step (0 + 1) / 2 counts as 1, the search ends.
      {"a single candidate", 1, 0, 0, none, {{0}}},
      {"a single removable candidate", 2, 0, 1, all, {{1}}},
      // Exhausted without ever keeping only the fixed stations: the enumeration is a heuristic.
      {"two removable of six", 6, 3, 4, all, {{4}, {5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sets_tried(c.n, c.k, c.f, c.feasible, 100), c.sets);
  }
}

// Every small case under several kinds of oracle: the sets are strictly ascending removable
// indices, the enumeration ends, and a run with a limit ends exactly L + 1 counted sets after the
// last new best size.
TEST(RemovalEnumerator, EverySmallCaseEndsWithinItsBounds) {
  std::mt19937_64 random(20261212);
  for (int n = 1; n <= 12; ++n) {
    const unsigned masks = 1u << n;
    std::vector<char> table(masks);
    for (char& x : table) x = static_cast<char>(random() % 3 == 0);
    std::vector<std::pair<std::string, oracle>> oracles = {
        {"all feasible", [](unsigned) { return true; }},
        {"all infeasible", [](unsigned) { return false; }},
        {"random table", [&table](unsigned m) { return table[m] != 0; }},
    };
    for (int t = 0; t <= n; ++t)
      oracles.emplace_back("at least " + std::to_string(t) + " kept",
                           [t](unsigned m) { return static_cast<int>(std::bitset<32>(m).count()) >= t; });
    for (int f = 0; f <= n; ++f)
      for (int k : {0, 1, 2, 3}) {
        for (const auto& [what, feasible] : oracles) {
          SCOPED_TRACE(testing::Message() << what << " n=" << n << " f=" << f << " k=" << k);
          Rfn_RemovalEnumerator e(n, k, f);
          const long bound = 4L << n;
          long calls = 0, since_best = 0;
          int smallest = n;  // best kept count, known independently of the enumerator
          bool ended = false;
          while (!ended && calls < bound) {
            ++calls;
            if (!e.next()) {
              ended = true;
              break;
            }
            for (std::size_t i = 0; i < e.R.size(); ++i) {
              ASSERT_TRUE(e.R[i] >= f && e.R[i] <= n - 1) << e.R[i];
              if (i > 0) {
                ASSERT_LT(e.R[i - 1], e.R[i]);
              }
            }
            const bool counted = !e.halving;
            const int kept = n - static_cast<int>(e.R.size());
            const bool ok = feasible(kept_mask(e));
            if (ok)
              e.accept();
            else
              e.reject();
            if (counted) ++since_best;  // with a limit, every set outside the halving phase counts
            if (ok && kept < smallest) {
              smallest = kept;
              since_best = 0;
            }
          }
          ASSERT_TRUE(ended) << "no end within " << bound << " calls";
          EXPECT_EQ(e.best, smallest);
          if (k == 0) {
            EXPECT_TRUE(e.exhausted);
          }
          if (!e.exhausted) {
            EXPECT_EQ(since_best, e.L + 1L);
          }
        }
      }
  }
}

// ---- the search on link-data stores -------------------------------------------------------

// Keeps the status texts and the redraws, and answers the stop prompt "yes" at poll `stop_at`
// (never with 0).
class search_services final : public kit::services {
 public:
  search_services() { previous_ = kit::install_services(this); }
  ~search_services() override { kit::install_services(previous_); }
  void message(const std::string&) override {}
  bool confirm(const std::string&) override { return false; }
  void status(const std::string& text) override { status_texts.push_back(text); }
  void redraw() override { ++redraws; }
  bool read_click(const std::string&, kit::point&) override { return false; }
  bool stop_requested() override { return ++polls == stop_at; }
  std::vector<std::string> status_texts;
  int redraws = 0;
  int polls = 0;
  int stop_at = 0;

 private:
  kit::services* previous_ = nullptr;
};

std::list<Rfn_Tx> numbered_candidates(int n) {
  std::list<Rfn_Tx> list;
  for (int i = 0; i < n; ++i) {
    Rfn_Tx tx;
    tx.number = i;
    list.push_back(tx);
  }
  return list;
}

// n stations; user j is heard well (gain 1e-9) by the stations covers(i, j) names and hardly at
// all (1e-16, far beyond every user's maximum power) by the others.
struct coverage_scenario {
  Rfn_LinkData store;
  std::list<Rfn_Tx> candidates;
  search_host host;
  std::unique_ptr<Rfn_Assignment> problem;

  coverage_scenario(int n, int users, const std::function<bool(int, int)>& covers, int k) {
    fill_plain_store(store, n, users);
    std::vector<std::vector<double>> rows(n, std::vector<double>(users));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < users; ++j) rows[i][j] = covers(i, j) ? 1e-9 * (1.0 + 0.01 * i + 0.001 * j) : 1e-16;
    set_gains(store, rows);
    candidates = numbered_candidates(n);
    host.params.max_stagnation = k;
    host.params.validate_downlink = false;
    host.best = std::make_unique<Rfn_Assignment>(&store, 1, candidates);
    host.best->best_server();
    EXPECT_TRUE(store.assign_power(*host.best, false));
    host.best->update_sums();
    problem = std::make_unique<Rfn_Assignment>(&store, 1, candidates);
  }
};

bool everyone(int, int) { return true; }
bool own_station_only(int i, int j) { return i == j; }
bool pairs(int i, int j) { return i / 2 == j; }  // stations 2j and 2j + 1 hear user j

TEST(SimpleSearch, ResultCodesAndTheBestAssignment) {
  const struct {
    const char* what;
    int n, users;
    bool (*covers)(int, int);
    int nfixed, k;
    int result, best_used;
  } cases[] = {
      {"any one station serves all: exhausted", 6, 4, everyone, 0, 0, search_optimum, 1},
      {"any one station serves all: limit", 6, 4, everyone, 0, 1, search_better_found, 1},
      {"fixed stations stay", 6, 4, everyone, 2, 0, search_optimum, 2},
      {"every station needed: limit", 5, 5, own_station_only, 0, 2, search_nothing_better, 5},
      {"every station needed: exhausted", 5, 5, own_station_only, 0, 0, search_optimum, 5},
      {"one of each pair", 8, 4, pairs, 0, 0, search_optimum, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    coverage_scenario s(c.n, c.users, c.covers, c.k);
    search_services ui;
    testing::internal::CaptureStdout();
    const int result = simple_search(s.host, c.nfixed, *s.problem, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.result);
    const Rfn_Assignment& best = *s.host.best;
    EXPECT_EQ(best.used_count, c.best_used);
    EXPECT_TRUE(best.succeeded);
    for (int i = 0; i < c.nfixed; ++i) EXPECT_EQ(best.used[i], 1) << i;
    // Every user is served by a used station that hears it.
    for (int j = 0; j < c.users; ++j) {
      const int station = best.used_station[best.serving[j]];
      EXPECT_EQ(best.used[station], 1);
      EXPECT_TRUE(c.covers(station, j)) << j;
    }
    // One "power sum: " line, one redraw and one status text per improvement.
    std::istringstream lines(out);
    std::vector<std::string> sums;
    for (std::string l; std::getline(lines, l);) sums.push_back(l);
    EXPECT_EQ(sums.size(), ui.status_texts.size());
    EXPECT_EQ(static_cast<int>(sums.size()), ui.redraws);
    if (c.best_used < c.n) {
      ASSERT_FALSE(sums.empty());
      std::ostringstream want;
      want << "power sum: " << best.total_ul_power;
      EXPECT_EQ(sums.back(), want.str());
      EXPECT_EQ(ui.status_texts.back(),
                kit::format(" Best assignment: %d BS, %g [W].", best.used_count, best.total_ul_power));
    } else {
      EXPECT_TRUE(sums.empty());
    }
  }
}

TEST(SimpleSearch, SameInputsGiveTheSameResult) {
  std::vector<int> used[2];
  double power[2];
  for (int run = 0; run < 2; ++run) {
    coverage_scenario s(8, 4, pairs, 3);
    search_services ui;
    testing::internal::CaptureStdout();
    simple_search(s.host, 0, *s.problem, 0);
    testing::internal::GetCapturedStdout();
    used[run] = s.host.best->used;
    power[run] = s.host.best->total_ul_power;
  }
  EXPECT_EQ(used[0], used[1]);
  EXPECT_EQ(power[0], power[1]);
}

TEST(SimpleSearch, TryNumberPrefixesTheStatusText) {
  coverage_scenario s(6, 4, everyone, 0);
  search_services ui;
  testing::internal::CaptureStdout();
  simple_search(s.host, 0, *s.problem, 3);
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(ui.status_texts.empty());
  for (const std::string& text : ui.status_texts) EXPECT_EQ(text.rfind(" (3) Best assignment: ", 0), 0u) << text;
  EXPECT_EQ(ui.status_texts.back(), kit::format(" (3) Best assignment: %d BS, %g [W].", s.host.best->used_count,
                                                s.host.best->total_ul_power));
}

TEST(SimpleSearch, StopPromptIsPolledAfterEverySet) {
  // The first set (3 of 6 removed) is a new best; a stop right after it keeps it and returns 4.
  // A stop later ends after exactly that many sets; never stopping runs to the end.
  const struct {
    int stop_at;
    int result;
  } cases[] = {{1, search_stopped}, {4, search_stopped}, {0, search_optimum}};
  int sets_without_stop = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stop_at);
    coverage_scenario s(6, 4, everyone, 0);
    search_services ui;
    ui.stop_at = c.stop_at;
    testing::internal::CaptureStdout();
    EXPECT_EQ(simple_search(s.host, 0, *s.problem, 0), c.result);
    testing::internal::GetCapturedStdout();
    if (c.stop_at != 0) {
      EXPECT_EQ(ui.polls, c.stop_at);
    } else {
      sets_without_stop = ui.polls;
    }
    if (c.stop_at == 1) {
      EXPECT_EQ(s.host.best->used_count, 2);
      EXPECT_EQ(s.host.best->used, (std::vector<int>{0, 0, 0, 0, 1, 1}));
    }
  }
  EXPECT_GT(sets_without_stop, 4);
}

TEST(SimpleSearch, WithoutAControllerNothingIsSearched) {
  coverage_scenario s(4, 2, everyone, 0);
  Rfn_RunHost* previous = install_run_host(nullptr);
  EXPECT_EQ(simple_search(0, *s.problem, 0), search_nothing_better);
  install_run_host(&s.host);
  search_services ui;
  testing::internal::CaptureStdout();
  EXPECT_EQ(simple_search(0, *s.problem, 0), search_optimum);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.host.best->used_count, 1);
  install_run_host(previous);
}

}  // namespace
