// Allocations that fail although the memory check let them pass. This program replaces the
// global operator new so that, while armed, every allocation of at least `fail_from` bytes
// throws std::bad_alloc, as one beyond an address-space limit does; it is a program of its own so
// that the other suites keep the sanitizer's own operator new.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <list>
#include <new>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/planner.h"
#include "app/program.h"
#include "engine/assignment.h"
#include "engine/link_data.h"
#include "kit/scripted_backend.h"
#include "maps/terrain.h"
#include "support/available_memory.h"
#include "support/program_backend.h"
#include "support/stations.h"
#include "support/transcript.h"

namespace {
std::atomic<std::size_t> fail_from{0};  // 0: no allocation fails by its size
std::atomic<std::size_t> fail_size{0};  // 0: no allocation fails by its count
std::atomic<int> fail_after{0};         // allocations of fail_size bytes that still succeed

bool must_fail(std::size_t n) {
  const std::size_t limit = fail_from.load();
  if (limit != 0 && n >= limit) return true;
  return fail_size.load() == n && fail_after.fetch_sub(1) <= 0;
}

// Arms the failure for the scope of one object: every allocation of at least `bytes` bytes.
class failing_allocations {
 public:
  explicit failing_allocations(std::size_t bytes) { fail_from = bytes; }
  ~failing_allocations() { fail_from = 0; }
};

// Arms the failure for the scope of one object: every allocation of exactly `bytes` bytes once
// `succeeding` of them have been made.
class failing_allocations_of_size {
 public:
  failing_allocations_of_size(std::size_t bytes, int succeeding) {
    fail_after = succeeding;
    fail_size = bytes;
  }
  ~failing_allocations_of_size() { fail_size = 0; }
};
}  // namespace

void* operator new(std::size_t n) {
  if (must_fail(n)) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (must_fail(n)) return nullptr;
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// Every block above comes from malloc; the compiler, seeing a delete-expression's pointer come
// from new, would take the free below for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

const char memory_message[] = "message: Not enough memory for this command.";

// Whether the main view was drawn after the first `message` line from transcript line `from` on.
bool drawn_after_message(kit::scripted_backend& backend, std::size_t from, const std::string& message) {
  const std::vector<std::string> after = backend.transcript();
  const auto told = std::find(after.begin() + static_cast<std::ptrdiff_t>(from), after.end(), message);
  return told != after.end() && std::find_if(told, after.end(), [](const std::string& l) {
                                  return l.rfind("window: flush \"Cellvane\"", 0) == 0;
                                }) != after.end();
}

// 1000 stations and 20 users without a terrain, computed: the matrices of 1000 stations take
// 160000 bytes each, those of 1001 stations 160160.
void compute_thousand_stations(kit::scripted_backend& backend) {
  planner.delete_assignment();
  link_data_store.clear();
  planner.propagation_model = 0;
  if (planner.terrain != nullptr) {
    planner.terrain->unref();
    planner.terrain = nullptr;
  }
  planner.stations.clear();
  for (int i = 0; i < 1000; ++i) planner.stations.push_back(station_at((i % 40) * 100.0, (i / 40) * 100.0, i));
  planner.users.clear();
  for (int j = 0; j < 20; ++j) planner.users.push_back(user_at(30.0 + j * 150.0, 20.0 + j * 90.0, j));
  for (const char* line : {"menu Run/Compute Assignment", "menu Exit"}) ASSERT_TRUE(backend.queue_line(line));
  ASSERT_EQ(cellvane_main(), 0);
  ASSERT_NE(planner.assignment, nullptr);
}

// The reservation of the larger matrices fails although the figures let it pass: nothing has
// changed yet, and figures that fit would contradict the refusal.
TEST(FailedAllocation, ComputeAnswersWithTheMemoryMessageAndKeepsTheEarlierAssignment) {
  kit::scripted_backend& backend = program_backend();
  compute_thousand_stations(backend);
  Rfn_Assignment* const earlier = planner.assignment;
  ASSERT_NE(earlier, nullptr);
  const std::vector<int> serving = earlier->serving;

  planner.stations.push_back(station_at(4000, 0, 1000));
  const std::size_t from = backend.transcript().size();
  {
    injected_available_memory memory(2000000);  // 2 MB: the check lets the set-up pass
    failing_allocations failing(150000);
    for (const char* line : {"menu Run/Compute Assignment", "ack", "menu Exit"}) ASSERT_TRUE(backend.queue_line(line));
    ASSERT_EQ(cellvane_main(), 0);
  }
  EXPECT_EQ(with_prefix(backend, "message: ", from), std::vector<std::string>{"Not enough memory for this command."});
  EXPECT_EQ(planner.assignment, earlier);
  EXPECT_EQ(planner.assignment->serving, serving);
  EXPECT_EQ(link_data_store.tx_count, 1000);
  EXPECT_EQ(planner.stations.size(), 1001u);
  EXPECT_TRUE(planner.window->panel_enabled());
  EXPECT_EQ(backend.pending(), 0u);
}

// A command that fills the station or user list anew and runs out of memory on the way: the
// partly made list goes, the command ends with the memory message, the main view shows what is
// left, and the same command then makes the whole list.
TEST(FailedAllocation, ACommandThatRunsOutOfMemoryKeepsNoPartOfItsList) {
  kit::scripted_backend& backend = program_backend();
  const std::string examples = std::string(CELLVANE_SOURCE_DIR) + "/examples/";
  // A list node holds its two links and the element.
  const std::size_t station_node = sizeof(Rfn_Tx) + 2 * sizeof(void*);
  const std::size_t user_node = sizeof(Rfn_Rx) + 2 * sizeof(void*);
  const auto stations = [] { return planner.stations.size(); };
  const auto users = [] { return planner.users.size(); };
  const struct {
    const char* what;
    std::vector<std::string> command;
    std::size_t node_bytes;
    std::function<std::size_t()> count;
    std::size_t whole;
  } cases[] = {
      {"load stations", {"menu File/Load base stations", "file " + examples + "bs.dtx"}, station_node, stations, 50},
      {"load users", {"menu File/Load mobile users", "file " + examples + "mu.drx"}, user_node, users, 300},
      {"random stations", {"menu File/Random base stations", "press Ok"}, station_node, stations, 40},
      {"uniform users", {"menu File/Mobile user distributions/Uniform mobile users", "press Ok"}, user_node, users, 400},
  };
  planner.delete_assignment();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t from = backend.transcript().size();
    {
      failing_allocations_of_size failing(c.node_bytes, 5);
      for (const std::string& line : c.command) ASSERT_TRUE(backend.queue_line(line));
      for (const char* line : {"ack", "menu Exit"}) ASSERT_TRUE(backend.queue_line(line));
      ASSERT_EQ(cellvane_main(), 0);
    }
    EXPECT_EQ(with_prefix(backend, "message: ", from), std::vector<std::string>{"Not enough memory for this command."});
    EXPECT_EQ(c.count(), 0u);
    EXPECT_TRUE(planner.window->panel_enabled());
    EXPECT_TRUE(drawn_after_message(backend, from, memory_message));

    for (const std::string& line : c.command) ASSERT_TRUE(backend.queue_line(line));
    ASSERT_TRUE(backend.queue_line("menu Exit"));
    ASSERT_EQ(cellvane_main(), 0);
    EXPECT_EQ(c.count(), c.whole);
    EXPECT_EQ(backend.pending(), 0u);
  }
}

// The set-up of the link data runs out of memory after the reservation passed (the first vector of
// 1001 station values): the command has rebuilt the candidate list and deleted the assignment, so
// it tells so plainly and draws the main view anew, with no assignment lines and the stations as
// the candidate list left them.
TEST(FailedAllocation, ASetUpThatRunsOutOfMemoryRedrawsWhatIsLeft) {
  kit::scripted_backend& backend = program_backend();
  for (const char* command : {"menu Run/Compute Assignment", "menu Run/Simple search algorithm"}) {
    SCOPED_TRACE(command);
    compute_thousand_stations(backend);
    planner.stations.front().status = tx_selected;
    planner.stations.push_back(station_at(4000, 0, 1000));
    const std::size_t from = backend.transcript().size();
    {
      injected_available_memory memory(2000000);  // 2 MB: the need of 1001 stations fits
      failing_allocations_of_size failing(1001 * sizeof(double), 0);
      for (const char* line : {command, "ack", "menu Exit"}) ASSERT_TRUE(backend.queue_line(line));
      ASSERT_EQ(cellvane_main(), 0);
    }
    EXPECT_EQ(with_prefix(backend, "message: ", from), std::vector<std::string>{"Not enough memory for this command."});
    EXPECT_EQ(planner.assignment, nullptr);
    EXPECT_EQ(link_data_store.tx_count, 0);  // the partly set-up store was cleared
    EXPECT_EQ(planner.stations.front().status, tx_usable);
    EXPECT_EQ(planner.stations.size(), 1001u);
    EXPECT_TRUE(drawn_after_message(backend, from, memory_message));
    EXPECT_TRUE(planner.window->panel_enabled());
    EXPECT_EQ(backend.pending(), 0u);
  }
}

// A second Load terrain whose terrain object cannot be made: the old terrain is gone (a failed
// load never falls back to it) and the redraw after the message finds no terrain, never a freed
// one. The next Load terrain loads it.
TEST(FailedAllocation, ALoadTerrainThatRunsOutOfMemoryHoldsNoTerrain) {
  kit::scripted_backend& backend = program_backend();
  const std::string load = "file " + std::string(CELLVANE_SOURCE_DIR) + "/examples/terrain.map";
  planner.delete_assignment();
  planner.stations.clear();
  planner.users.clear();
  for (const char* line : {"menu File/Load terrain", load.c_str(), "menu Exit"}) ASSERT_TRUE(backend.queue_line(line));
  ASSERT_EQ(cellvane_main(), 0);
  ASSERT_NE(planner.terrain, nullptr);

  const std::size_t from = backend.transcript().size();
  {
    // The file dialog makes one allocation of the terrain object's size before the terrain.
    failing_allocations_of_size failing(sizeof(Rfn_Terrain), 1);
    for (const char* line : {"menu File/Load terrain", load.c_str(), "ack", "menu Exit"})
      ASSERT_TRUE(backend.queue_line(line));
    ASSERT_EQ(cellvane_main(), 0);
  }
  EXPECT_EQ(with_prefix(backend, "message: ", from), std::vector<std::string>{"Not enough memory for this command."});
  EXPECT_EQ(planner.terrain, nullptr);
  EXPECT_TRUE(drawn_after_message(backend, from, memory_message));

  for (const char* line : {"menu File/Load terrain", load.c_str(), "menu Exit"}) ASSERT_TRUE(backend.queue_line(line));
  ASSERT_EQ(cellvane_main(), 0);
  ASSERT_NE(planner.terrain, nullptr);
  EXPECT_TRUE(planner.terrain->loaded());
  EXPECT_EQ(backend.pending(), 0u);
}

}  // namespace
