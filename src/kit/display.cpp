/*
 * Keeps one server function and the thread that installed it, in atomics, so any thread may call
 * serve_display.
 */
#include "kit/display.h"

#include <atomic>
#include <thread>

namespace kit {

namespace {
std::atomic<void (*)()> server{nullptr};
std::atomic<std::thread::id> server_thread{};
}  // namespace

void serve_display() {
  // The acquire pairs with the release store, so a server seen here comes with its installer's
  // thread id.
  void (*serve)() = server.load(std::memory_order_acquire);
  if (serve != nullptr && std::this_thread::get_id() == server_thread.load(std::memory_order_relaxed)) serve();
}

void install_display_server(void (*s)()) {
  server_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  server.store(s, std::memory_order_release);
}

}  // namespace kit
