/*
 * Checks that the display server belongs to the thread that installed it: serve_display calls it
 * there only, not on other threads or worker team members, and installing null removes it.
 */
#include "kit/display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kit/worker_team.h"

namespace {

// Atomic because other threads and workers call serve_display while it is counted.
std::atomic<int> served{0};

void count_serving() { served.fetch_add(1); }

// No server after each test, whatever it installed.
class DisplayServing : public testing::Test {
 protected:
  void SetUp() override { served = 0; }
  void TearDown() override { kit::install_display_server(nullptr); }
};

TEST_F(DisplayServing, OnlyTheInstallingThreadServes) {
  kit::install_display_server(&count_serving);
  std::thread other([] { kit::serve_display(); });
  other.join();
  kit::worker_team team(2);
  // Four tasks on two workers, each trying to serve.
  EXPECT_TRUE(team.run_watched(4, [](unsigned) { kit::serve_display(); }, [] {}));
  EXPECT_EQ(served.load(), 0) << "no serving from another thread or a worker";
  kit::serve_display();
  EXPECT_EQ(served.load(), 1);
}

TEST_F(DisplayServing, AServerInstalledElsewhereIsNotServedHereAndNullRemovesIt) {
  std::thread installer([] {
    kit::install_display_server(&count_serving);
    kit::serve_display();
  });
  installer.join();
  EXPECT_EQ(served.load(), 1);
  kit::serve_display();
  // The server was installed on the finished thread, so this thread calls nothing.
  EXPECT_EQ(served.load(), 1) << "the test's thread does not run the windows";
  kit::install_display_server(nullptr);
  kit::serve_display();
  EXPECT_EQ(served.load(), 1);
}

}  // namespace
