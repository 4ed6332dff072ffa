#include "kit/worker_team.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace kit {

namespace {
// Set while this thread runs a member of some team's job: a run asked for then stays on it.
thread_local bool in_member = false;

// Marks the calling thread as running a member for the guard's lifetime.
class member_scope {
 public:
  member_scope() : outer_(in_member) { in_member = true; }
  ~member_scope() { in_member = outer_; }
  member_scope(const member_scope&) = delete;
  member_scope& operator=(const member_scope&) = delete;

 private:
  bool outer_;
};

// Runs the members one after the other on the calling thread, the watch after each.
bool run_here(unsigned members, const worker_team::job& j, const std::function<void()>* watch) {
  bool ok = true;
  for (unsigned t = 0; t < members; ++t) {
    {
      const member_scope scope;
      try {
        j(t);
      } catch (...) {
        ok = false;
      }
    }
    if (watch) (*watch)();
  }
  return ok;
}
}  // namespace

worker_team::worker_team(unsigned threads) {
  threads_.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // a team with the threads the system gave
    }
  }
}

worker_team::~worker_team() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool worker_team::run(unsigned members, const job& j) {
  return dispatch(members, j, true, nullptr, std::chrono::milliseconds(0));
}

bool worker_team::run_watched(unsigned members, const job& j, const std::function<void()>& watch,
                              std::chrono::milliseconds period) {
  return dispatch(members, j, false, &watch, period);
}

bool worker_team::dispatch(unsigned members, const job& j, bool caller_works, const std::function<void()>* watch,
                           std::chrono::milliseconds period) {
  if (members == 0) {
    if (watch) (*watch)();
    return true;
  }
  if (in_member || threads_.empty() || (caller_works && members == 1)) return run_here(members, j, watch);
  std::unique_lock<std::mutex> use(use_, std::try_to_lock);
  if (!use.owns_lock()) return run_here(members, j, watch);

  const unsigned helpers = std::min(threads(), caller_works ? members - 1 : members);
  {
    std::lock_guard<std::mutex> guard(lock_);
    job_ = &j;
    members_ = members;
    wanted_ = helpers;
    joined_ = 0;
    left_ = 0;
    failed_ = false;
    next_member_.store(0, std::memory_order_relaxed);
    ++generation_;
  }
  start_.notify_all();
  bool ok = true;
  if (caller_works) {
    const member_scope scope;
    ok = take_members(j, members);
  }
  // The watch's own exception waits until every member has finished.
  std::exception_ptr watch_failure;
  auto call_watch = [&] {
    if (watch_failure) return;
    try {
      (*watch)();
    } catch (...) {
      watch_failure = std::current_exception();
    }
  };
  // Every member has finished once every helper has left: a helper leaves only when the
  // members are all taken, and finishes the ones it took before.
  std::unique_lock<std::mutex> guard(lock_);
  if (caller_works) wanted_ = joined_;  // all taken: a helper not awake yet is not waited for
  auto all_left = [this] { return left_ == wanted_; };
  if (watch) {
    while (!finished_.wait_for(guard, period, all_left)) {
      guard.unlock();
      call_watch();
      guard.lock();
    }
  } else {
    finished_.wait(guard, all_left);
  }
  job_ = nullptr;
  ok = ok && !failed_;
  guard.unlock();
  if (watch) call_watch();
  if (watch_failure) std::rethrow_exception(watch_failure);
  return ok;
}

void worker_team::work() {
  in_member = true;  // whatever runs on a team thread is part of a job
  unsigned long long seen = 0;
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    start_.wait(guard, [&] { return stop_ || (generation_ != seen && joined_ < wanted_); });
    if (stop_) return;
    seen = generation_;
    ++joined_;
    const job* j = job_;
    const unsigned members = members_;
    guard.unlock();
    const bool ok = take_members(*j, members);
    guard.lock();
    if (!ok) failed_ = true;
    if (++left_ == wanted_) finished_.notify_one();
  }
}

bool worker_team::take_members(const job& j, unsigned members) {
  bool ok = true;
  for (unsigned t = next_member_.fetch_add(1, std::memory_order_relaxed); t < members;
       t = next_member_.fetch_add(1, std::memory_order_relaxed)) {
    try {
      j(t);
    } catch (...) {
      ok = false;
    }
  }
  return ok;
}

worker_team& shared_worker_team() {
  static worker_team team(std::max(1u, std::thread::hardware_concurrency()));
  return team;
}

unsigned worker_count(unsigned wanted) {
  return wanted != 0 ? wanted : std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace kit
