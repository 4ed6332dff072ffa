#pragma once
// A fixed team of worker threads that runs one job at a time. A job is split into members
// t = 0..members-1; each member runs exactly once, on whichever thread takes it first, so a job
// whose members write disjoint data, each piece the same whoever computes it, gives the same
// result on any number of threads. The process has one team (shared_worker_team), started on first use and
// joined at exit; the gain matrix, the power control and the coverage map all run on it.
//
// A job must not wait for the team. A run stays on the calling thread, its members one after
// the other, when the team has no threads; when run() is asked for one member; when the calling
// thread is inside a run of any team already (in a member, on whichever thread, or in the watch
// of the run it called); and when another thread is using the team.
// Nothing escapes a member as an exception: one that throws is caught on its thread, the other
// members still run, and the run reports false. The caller's own watch may throw; it is not
// called again then, and its exception passes once every member has finished.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kit {

class worker_team {
 public:
  using job = std::function<void(unsigned member)>;
  // The watch's default period: often enough for a status line that follows the work.
  static constexpr std::chrono::milliseconds watch_period{10};

  // A team of `threads` worker threads (0: every job runs on the calling thread).
  explicit worker_team(unsigned threads);
  // Stops the threads and joins them; no run may be in progress.
  ~worker_team();
  worker_team(const worker_team&) = delete;
  worker_team& operator=(const worker_team&) = delete;

  unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

  // Runs j(t) for t = 0..members-1 on the calling thread and up to members-1 of the team's
  // threads; returns when every member has finished. False when a member threw.
  bool run(unsigned members, const job& j);
  // The same on the team's threads alone, while the calling thread calls `watch` every `period`
  // and once more after the last member has finished (after each member when the run falls back
  // to the calling thread). The watch reads only what the members publish through atomics. An
  // exception from the watch ends the watching, on either path, and leaves this call once every
  // member has finished.
  bool run_watched(unsigned members, const job& j, const std::function<void()>& watch,
                   std::chrono::milliseconds period = watch_period);

 private:
  bool dispatch(unsigned members, const job& j, bool caller_works, const std::function<void()>* watch,
                std::chrono::milliseconds period);
  // A worker thread's loop: join a run that still wants helpers, take members, leave.
  void work();
  // Takes members from the run's counter until none is left; false when one of them threw.
  bool take_members(const job& j, unsigned members);

  std::vector<std::thread> threads_;
  std::mutex use_;   // held by the one caller whose run is on the team
  std::mutex lock_;  // guards everything below but next_member_
  std::condition_variable start_, finished_;
  const job* job_ = nullptr;
  unsigned members_ = 0;
  unsigned wanted_ = 0;  // helpers the current run asks for
  unsigned joined_ = 0;  // helpers that took part in it
  unsigned left_ = 0;    // helpers that found no member left and went back to wait
  unsigned long long generation_ = 0;
  bool failed_ = false;
  bool stop_ = false;
  std::atomic<unsigned> next_member_{0};
};

// The process's team: one thread per processor core, started on first use, joined at exit.
worker_team& shared_worker_team();

// The members a job should have when `wanted` threads are asked for (0: one per core), at
// least 1.
unsigned worker_count(unsigned wanted);

}  // namespace kit
