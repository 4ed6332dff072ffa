// The Run commands when the link data do not fit in the memory the system reports available (a
// figure given by the test): one message, and the stations, users and assignment stay as they were.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "app/globals.h"
#include "app/planner.h"
#include "app/program.h"
#include "engine/assignment.h"
#include "engine/link_data.h"
#include "kit/scripted_backend.h"
#include "support/available_memory.h"
#include "support/program_backend.h"
#include "support/stations.h"
#include "support/transcript.h"

namespace {

TEST(OutOfMemory, RunCommandsRefuseLinkDataBeyondTheAvailableMemoryAndChangeNothing) {
  kit::scripted_backend& backend = program_backend();
  for (const char* command : {"Run/Compute Assignment", "Run/Simple search algorithm"}) {
    SCOPED_TRACE(command);
    planner.delete_assignment();
    link_data_store.clear();  // no memory kept from earlier tests
    planner.propagation_model = 0;
    planner.stations = {station_at(0, 0, 0), station_at(1000, 0, 1)};
    planner.users = {user_at(50, 10, 0), user_at(120, -30, 1), user_at(960, 20, 2), user_at(900, 0, 3)};
    for (const char* line : {"menu Run/Compute Assignment", "menu Exit"}) ASSERT_TRUE(backend.queue_line(line));
    ASSERT_EQ(cellvane_main(), 0);
    Rfn_Assignment* const earlier = planner.assignment;
    ASSERT_NE(earlier, nullptr);
    ASSERT_TRUE(earlier->succeeded);

    // A third station makes the matrices grow; 16 * 3 * 4 + 40 * 7 = 472 bytes, 1 MB rounded up.
    planner.stations.push_back(station_at(500, 500, 2));
    planner.stations.front().status = tx_selected;
    const std::list<Rfn_Tx> stations = planner.stations;
    const std::size_t from = backend.transcript().size();
    {
      injected_available_memory memory(471);
      for (const std::string& line : {std::string("menu ") + command, std::string("ack"), std::string("menu Exit")})
        ASSERT_TRUE(backend.queue_line(line));
      ASSERT_EQ(cellvane_main(), 0);
    }
    EXPECT_EQ(with_prefix(backend, "message: ", from),
              std::vector<std::string>{"Not enough memory for 3 base stations and 4 mobile users: 1 MB needed, 0 MB available."});
    EXPECT_EQ(planner.assignment, earlier);
    EXPECT_EQ(link_data_store.tx_count, 2);
    ASSERT_EQ(planner.stations.size(), stations.size());
    auto kept = stations.begin();
    for (const Rfn_Tx& s : planner.stations) {
      EXPECT_EQ(s.number, kept->number);
      EXPECT_EQ(s.status, kept->status);
      ++kept;
    }
    EXPECT_EQ(planner.users.size(), 4u);
    EXPECT_TRUE(planner.window->panel_enabled());

    // With the memory there, the same command computes.
    for (const char* line : {"menu Run/Compute Assignment", "menu Exit"}) ASSERT_TRUE(backend.queue_line(line));
    ASSERT_EQ(cellvane_main(), 0);
    ASSERT_NE(planner.assignment, nullptr);
    EXPECT_EQ(link_data_store.tx_count, 3);
    EXPECT_EQ(backend.pending(), 0u);
  }
}

}  // namespace
