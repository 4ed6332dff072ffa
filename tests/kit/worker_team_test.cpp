#include "kit/worker_team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A flag one thread raises and another waits for. The wait gives up after a long while so that
// a broken team fails the test instead of hanging it; no test relies on how long anything takes.
class latch {
 public:
  void open() {
    std::lock_guard<std::mutex> guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  bool wait() {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(30), [this] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Runs `members` members that each count their own runs; true when every member ran once.
bool each_member_once(kit::worker_team& team, unsigned members, bool watched) {
  std::vector<std::atomic<int>> runs(members);
  auto job = [&](unsigned t) { runs[t].fetch_add(1); };
  const bool ok = watched ? team.run_watched(members, job, [] {}) : team.run(members, job);
  for (const std::atomic<int>& r : runs)
    if (r.load() != 1) return false;
  return ok;
}

TEST(WorkerTeam, RunsEveryMemberExactlyOnceAtAnySize) {
  kit::worker_team none(0), two(2), eight(8);
  for (kit::worker_team* team : {&none, &two, &eight})
    for (const bool watched : {false, true})
      for (const unsigned members : {0u, 1u, 2u, 3u, 8u, 9u, 25u}) {
        SCOPED_TRACE(testing::Message() << team->threads() << " threads, " << members << " members"
                                        << (watched ? ", watched" : ""));
        EXPECT_TRUE(each_member_once(*team, members, watched));
      }
}

TEST(WorkerTeam, RunsMembersOnItsThreadsAndReusesThem) {
  kit::worker_team team(3);
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex lock;
  std::vector<std::thread::id> seen;
  // Many runs in a row, each of members that wait for one another: every run needs three
  // threads besides the caller's, and the same three threads serve every run.
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> arrived{0};
    ASSERT_TRUE(team.run_watched(3, [&](unsigned) {
      arrived.fetch_add(1);
      while (arrived.load() < 3) std::this_thread::yield();
      std::lock_guard<std::mutex> guard(lock);
      seen.push_back(std::this_thread::get_id());
    }, [] {}));
  }
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), caller), 0) << "a watched run leaves the caller free";
}

TEST(WorkerTeam, WatchRunsOnTheCallerWhileMembersWorkAndOnceAfterThem) {
  kit::worker_team team(2);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> finished{0};
  std::vector<int> seen_by_watch;
  bool watch_off_caller = false;
  latch watched;
  const bool ok = team.run_watched(
      2,
      [&](unsigned t) {
        // Member 1 finishes only once the watch has seen member 0 finished.
        if (t == 1) {
          EXPECT_TRUE(watched.wait());
        }
        finished.fetch_add(1);
      },
      [&] {
        if (std::this_thread::get_id() != caller) watch_off_caller = true;
        const int f = finished.load();
        seen_by_watch.push_back(f);
        if (f == 1) watched.open();
      },
      std::chrono::milliseconds(1));
  EXPECT_TRUE(ok);
  EXPECT_FALSE(watch_off_caller);
  ASSERT_FALSE(seen_by_watch.empty());
  EXPECT_EQ(seen_by_watch.back(), 2) << "the last watch comes after every member";
  EXPECT_NE(std::find(seen_by_watch.begin(), seen_by_watch.end(), 1), seen_by_watch.end());
}

// A member that asks a run, of its own team or of another, runs it on its own thread, whether
// the member runs on the caller's thread or on a team thread (a watched run leaves the caller
// free, so all its members run on team threads).
TEST(WorkerTeam, ARunFromInsideAMemberStaysOnItsThread) {
  struct nesting {
    const char* what;
    bool outer_watched;
    bool inner_on_other_team;
    bool inner_watched;
  };
  const std::vector<nesting> nestings = {
      {"run in run, same team", false, false, false},
      {"run in run, other team", false, true, false},
      {"watched run in watched run, same team", true, false, true},
      {"watched run in watched run, other team", true, true, true},
      {"run in watched run, other team", true, true, false},
  };
  for (const nesting& n : nestings) {
    SCOPED_TRACE(n.what);
    kit::worker_team team(4), other(3);
    kit::worker_team& inner_team = n.inner_on_other_team ? other : team;
    std::atomic<int> inner_runs{0};
    std::atomic<bool> inner_moved{false};
    const auto outer = [&](unsigned) {
      const std::thread::id here = std::this_thread::get_id();
      const auto inner = [&](unsigned) {
        inner_runs.fetch_add(1);
        if (std::this_thread::get_id() != here) inner_moved = true;
      };
      EXPECT_TRUE(n.inner_watched ? inner_team.run_watched(3, inner, [] {}) : inner_team.run(3, inner));
    };
    ASSERT_TRUE(n.outer_watched ? team.run_watched(4, outer, [] {}) : team.run(4, outer));
    EXPECT_EQ(inner_runs.load(), 12);
    EXPECT_FALSE(inner_moved.load());
  }
}

TEST(WorkerTeam, ARunWhileAnotherThreadUsesTheTeamStaysOnItsCaller) {
  kit::worker_team team(2);
  latch first_running, second_done;
  std::thread first([&] {
    EXPECT_TRUE(team.run_watched(1, [&](unsigned) {
      first_running.open();
      EXPECT_TRUE(second_done.wait());
    }, [] {}));
  });
  ASSERT_TRUE(first_running.wait());
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0}, runs{0};
  EXPECT_TRUE(team.run(5, [&](unsigned) {
    runs.fetch_add(1);
    if (std::this_thread::get_id() != caller) elsewhere.fetch_add(1);
  }));
  second_done.open();
  first.join();
  EXPECT_EQ(runs.load(), 5);
  EXPECT_EQ(elsewhere.load(), 0);
  EXPECT_TRUE(each_member_once(team, 6, false)) << "the team serves again once free";
}

TEST(WorkerTeam, AThrowingMemberFailsTheRunButNotTheOthers) {
  kit::worker_team team(3);
  for (const bool watched : {false, true}) {
    std::vector<std::atomic<int>> runs(7);
    auto job = [&](unsigned t) {
      runs[t].fetch_add(1);
      if (t == 2 || t == 5) throw std::runtime_error("member");
    };
    EXPECT_FALSE(watched ? team.run_watched(7, job, [] {}) : team.run(7, job));
    for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);
    EXPECT_TRUE(each_member_once(team, 7, watched));
  }
  kit::worker_team alone(0);
  EXPECT_FALSE(alone.run(2, [](unsigned t) {
    if (t == 0) throw std::runtime_error("member");
  }));
}

TEST(WorkerTeam, AThrowingWatchPassesItsExceptionOnceTheMembersHaveFinished) {
  kit::worker_team team(2);
  latch watched;
  std::atomic<int> finished{0};
  bool thrown = false;
  try {
    (void)team.run_watched(
        2,
        [&](unsigned) {
          EXPECT_TRUE(watched.wait());
          finished.fetch_add(1);
        },
        [&] {
          watched.open();
          throw std::runtime_error("watch");
        },
        std::chrono::milliseconds(1));
  } catch (const std::runtime_error&) {
    thrown = true;
    EXPECT_EQ(finished.load(), 2);
  }
  EXPECT_TRUE(thrown);
  EXPECT_TRUE(each_member_once(team, 4, true));
}

// What a watched run of five members saw when its watch threw on its second call.
struct throwing_watch_run {
  std::vector<std::atomic<int>> runs = std::vector<std::atomic<int>>(5);
  std::atomic<bool> off_caller{false};  // a member ran off the thread that asked for the run
  int watch_calls = 0;
  int finished_when_thrown = -1;  // members finished when the exception arrived; -1: none came
};

// Asks `team` for a watched run of five members whose watch throws on its second call.
void run_with_throwing_watch(kit::worker_team& team, throwing_watch_run& r) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> finished{0};
  try {
    (void)team.run_watched(
        5,
        [&](unsigned t) {
          if (std::this_thread::get_id() != caller) r.off_caller = true;
          r.runs[t].fetch_add(1);
          finished.fetch_add(1);
        },
        [&] {
          if (++r.watch_calls == 2) throw std::runtime_error("watch");
        });
  } catch (const std::runtime_error&) {
    r.finished_when_thrown = finished.load();
  }
}

// Whether a watched run asked for from this thread now runs its members on the team's threads.
bool runs_on_the_team(kit::worker_team& team) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> here{0};
  const bool ok = team.run_watched(4, [&](unsigned) {
    if (std::this_thread::get_id() == caller) here.fetch_add(1);
  }, [] {});
  return ok && here.load() == 0;
}

// A situation in which the team cannot take a run: `around` calls `ask` in it.
struct fallback_case {
  const char* name;
  unsigned threads;
  void (*around)(kit::worker_team& team, const std::function<void()>& ask);
};

const fallback_case fallback_cases[] = {
    {"a team without threads", 0, [](kit::worker_team&, const std::function<void()>& ask) { ask(); }},
    {"from inside a member", 2,
     [](kit::worker_team& team, const std::function<void()>& ask) {
       EXPECT_TRUE(team.run(3, [&](unsigned t) {
         if (t == 1) ask();
       }));
     }},
    {"while another thread uses the team", 2,
     [](kit::worker_team& team, const std::function<void()>& ask) {
       latch first_running, asked;
       std::thread first([&] {
         EXPECT_TRUE(team.run_watched(1, [&](unsigned) {
           first_running.open();
           EXPECT_TRUE(asked.wait());
         }, [] {}));
       });
       EXPECT_TRUE(first_running.wait());
       ask();
       asked.open();
       first.join();
     }},
    {"from inside the watch of a run", 2,
     [](kit::worker_team& team, const std::function<void()>& ask) {
       bool asked = false;
       EXPECT_TRUE(team.run_watched(2, [](unsigned) {}, [&] {
         if (asked) return;
         asked = true;
         ask();
       }));
     }},
};

TEST(WorkerTeam, ARunOnTheCallingThreadRunsEveryMemberPastAThrowingWatchAndCallsItNoMore) {
  for (const fallback_case& c : fallback_cases) {
    SCOPED_TRACE(c.name);
    kit::worker_team team(c.threads);
    throwing_watch_run r;
    c.around(team, [&] { run_with_throwing_watch(team, r); });
    for (const std::atomic<int>& runs : r.runs) EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(r.off_caller.load()) << "the run stays on the thread that asked for it";
    EXPECT_EQ(r.finished_when_thrown, 5) << "the watch's exception comes after every member";
    EXPECT_EQ(r.watch_calls, 2) << "a watch that threw is not called again";
    if (c.threads > 0) {
      EXPECT_TRUE(runs_on_the_team(team)) << "the team serves this thread again afterwards";
    }
  }
}

TEST(WorkerTeam, RunsFromInsideAWatchStayOnTheCallerOnAnyTeam) {
  // The caller holds its team while it watches: a run of the same team, or of another, asked
  // for from the watch runs there, twice in a row, and both teams serve again after the run.
  kit::worker_team team(3), other(2);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> inner_runs{0}, elsewhere{0};
  auto count = [&](unsigned) {
    inner_runs.fetch_add(1);
    if (std::this_thread::get_id() != caller) elsewhere.fetch_add(1);
  };
  bool asked = false;
  EXPECT_TRUE(team.run_watched(3, [](unsigned) {}, [&] {
    if (asked) return;
    asked = true;
    EXPECT_TRUE(team.run(4, count));
    EXPECT_TRUE(team.run_watched(4, count, [] {}));
    EXPECT_TRUE(other.run(4, count));
    EXPECT_TRUE(other.run_watched(4, count, [] {}));
  }));
  EXPECT_TRUE(asked);
  EXPECT_EQ(inner_runs.load(), 16);
  EXPECT_EQ(elsewhere.load(), 0);
  EXPECT_TRUE(runs_on_the_team(team));
  EXPECT_TRUE(runs_on_the_team(other));
}

TEST(WorkerTeam, TheSharedTeamHasAThreadPerCoreAndIsOne) {
  kit::worker_team& team = kit::shared_worker_team();
  EXPECT_EQ(&team, &kit::shared_worker_team());
  EXPECT_EQ(team.threads(), std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_EQ(kit::worker_count(0), std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_EQ(kit::worker_count(3), 3u);
}

}  // namespace
