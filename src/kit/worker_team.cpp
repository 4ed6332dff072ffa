#include "kit/worker_team.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace kit {

namespace {
// Runs of any team this thread takes part in, as caller or member (a team thread counts one for
// good): while it is above 0 a run asked for stays on this thread.
thread_local unsigned run_depth = 0;

// Counts the calling thread inside a run for the guard's lifetime.
class run_scope {
 public:
  run_scope() { ++run_depth; }
  ~run_scope() { --run_depth; }
  run_scope(const run_scope&) = delete;
  run_scope& operator=(const run_scope&) = delete;
};

// The caller's watch, called until it throws; its exception waits for the end of the run.
class guarded_watch {
 public:
  explicit guarded_watch(const std::function<void()>* watch) : watch_(watch) {}
  void operator()() {
    if (!watch_ || failure_) return;
    try {
      (*watch_)();
    } catch (...) {
      failure_ = std::current_exception();
    }
  }
  void rethrow_failure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  const std::function<void()>* watch_;
  std::exception_ptr failure_;
};

// Runs the members one after the other on the calling thread, the watch after each.
bool run_here(unsigned members, const worker_team::job& j, const std::function<void()>* watch) {
  guarded_watch call_watch(watch);
  bool ok = true;
  for (unsigned t = 0; t < members; ++t) {
    try {
      j(t);
    } catch (...) {
      ok = false;
    }
    call_watch();
  }
  call_watch.rethrow_failure();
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
  // Inside a run this thread may hold use_ itself (as the caller of a watched run): it does not
  // wait for the team, nor ask a mutex it may own.
  const bool on_caller = run_depth > 0 || threads_.empty() || (caller_works && members == 1);
  const run_scope scope;
  if (on_caller) return run_here(members, j, watch);
  // Not inside a run: use_ is held, if at all, by another thread.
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
  bool ok = caller_works ? take_members(j, members) : true;
  // The watch's own exception waits until every member has finished.
  guarded_watch call_watch(watch);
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
  call_watch();
  call_watch.rethrow_failure();
  return ok;
}

void worker_team::work() {
  run_depth = 1;  // whatever runs on a team thread is part of a job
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
