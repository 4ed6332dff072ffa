// The draw commands, the coverage command and the base-station editor on the scripted backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/planner.h"
#include "kit/scripted_backend.h"
#include "kit/window.h"
#include "maps/clutter.h"
#include "maps/heightfield.h"
#include "maps/map_window.h"
#include "maps/terrain.h"
#include "engine/assignment.h"
#include "engine/link_data.h"
#include "propagation/coverage.h"
#include "support/scripted_test.h"
#include "support/terrain_files.h"
#include "support/transcript.h"

namespace fs = std::filesystem;

namespace {

// Building blocks of the test terrain.
bool building(std::uint32_t c, std::uint32_t r) { return c % 6 >= 3 && r % 5 >= 2; }

// Puts the station at the centre of the 4 m grid cell (c, r) at height 30; for example, cell (3,
// 4) gives x = 2 + 12 = 14 and y = 2 + 16 = 18, which is why the tests click at (15, 17) to hit
// it.
Rfn_Tx station_in_cell(int c, int r, int number) {
  Rfn_Tx s;
  s.position = kit::d3_point(2.0 + 4.0 * c, 2.0 + 4.0 * r, 30.0);
  s.number = number;
  s.label = station_label(number);
  return s;
}

class DrawCommands : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    // Keeps the services that were installed before, so that TearDown can put them back once the
    // planner is gone.
    previous_services_ = kit::install_services(&planner_);
    planner_.open_main_window()->init(0.0, 200.0, 0.0, 0, true);
  }
  void TearDown() override {
    // Map windows are released before the main window is deleted, and the pointer is then set to
    // null. This undoes SetUp in reverse order.
    release_map_windows();
    delete planner_.window;
    planner_.window = nullptr;
    kit::install_services(previous_services_);
    ScriptedTest::TearDown();
  }
  void queue(std::initializer_list<std::string> lines) {
    // An ASSERT in this helper returns only from the helper and not from the test, so the failing
    // line is reported with the message.
    for (const std::string& l : lines) ASSERT_TRUE(backend_.queue_line(l)) << l;
  }
  // A 50 x 50 terrain of 4 m cells over [0, 200] x [0, 200]: building blocks on level ground.
  void load_terrain_here() {
    // The process id in the directory name keeps test processes that run at the same time from
    // writing into the same files.
    const fs::path dir = fs::temp_directory_path() / ("cellvane-draw-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string map = (dir / "t.map").string();
    // Cells where building() holds get height 15 and all other cells get 5, giving 10 m blocks on
    // level ground.
    ASSERT_TRUE(write_terrain_files(
        map, raster(50, 50, 2.0, 2.0, 4.0),
        [](std::uint32_t c, std::uint32_t r) { return static_cast<std::int16_t>(building(c, r) ? 15 : 5); },
        building));
    planner_.terrain = load_terrain(map);
    fs::remove_all(dir);  // the terrain keeps its mapping
    ASSERT_TRUE(planner_.terrain->loaded());
  }
  void add_stations() {
    planner_.stations = {station_in_cell(3, 4, 0), station_in_cell(25, 25, 1), station_in_cell(45, 10, 2)};
  }
  void give_assignment() {
    // An existing assignment is never replaced. This way a non-null assignment after an edit can
    // only be the one that this call set.
    if (planner_.assignment == nullptr) planner_.assignment = new Rfn_Assignment(&store_, 1, {});
  }
  // Collects the labels in list order and checks that the numbers run 0, 1, 2, ... in that same
  // order. This verifies the renumbering separately from the labels, which are never renamed.
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    int k = 0;
    for (const Rfn_Tx& s : planner_.stations) {
      EXPECT_EQ(s.number, k++) << s.label;
      out.push_back(s.label);
    }
    return out;
  }

  kit::services* previous_services_ = nullptr;
  Rfn_LinkData store_;
  Rfn_Planner planner_;
};

const std::string prompt = " Select base station! (Right button to BREAK)";

// There are three stages: with no stations every command reports this, with stations but no
// terrain only the terrain commands complain, and with both a right click ends each command
// quietly.
TEST_F(DrawCommands, MissingDataIsToldAndARightClickEndsTheCommand) {
  struct Command {
    const char* name;
    std::function<void(Rfn_Planner&)> run;
    bool needs_terrain;
  };
  const std::vector<Command> commands = {
      {"terrain", [](Rfn_Planner& p) { p.draw_terrain_command(); }, true},
      {"clutter", [](Rfn_Planner& p) { p.draw_clutter_command(); }, true},
      {"coverage", [](Rfn_Planner& p) { p.coverage_command(); }, true},
      {"editor", [](Rfn_Planner& p) { p.edit_base_station_command(); }, false},
  };
  for (const Command& c : commands) {
    // Each message box is closed by the queued "ack".
    queue({"ack"});
    c.run(planner_);
    EXPECT_EQ(with_prefix(backend_, "message: ").back(), "No base stations?") << c.name;
  }
  add_stations();
  for (const Command& c : commands) {
    if (!c.needs_terrain) continue;
    queue({"ack"});
    c.run(planner_);
    EXPECT_EQ(with_prefix(backend_, "message: ").back(), "No terrain?") << c.name;
  }
  load_terrain_here();
  // The count taken here lets the check after the loop prove that the right clicks raised no new
  // message.
  const std::size_t messages = with_prefix(backend_, "message: ").size();
  for (const Command& c : commands) {
    queue({"click 100 100 right"});
    c.run(planner_);
    EXPECT_EQ(with_prefix(backend_, "status: ").back(), prompt) << c.name;
  }
  EXPECT_EQ(with_prefix(backend_, "message: ").size(), messages);
  EXPECT_TRUE(with_prefix(backend_, "question: ").empty());
  EXPECT_TRUE(with_prefix(backend_, "panel: ").empty());
  EXPECT_EQ(terrain_map_window().map_window, nullptr);
  EXPECT_EQ(coverage_map_window().map_window, nullptr);

  queue({"ack"});
  // The distribution command is checked on its own, because with stations and terrain in place it
  // still lacks user data.
  planner_.draw_distribution_command();
  EXPECT_EQ(with_prefix(backend_, "message: ").back(), "No mobile user distribution?");
}

// The block of 2R cells around the clicked station is moved inside the grid, never shrunk; a
// radius beyond the grid shows the whole grid.
TEST_F(DrawCommands, TerrainAndClutterShowTheBlockAroundTheStation) {
  add_stations();
  load_terrain_here();
  struct Case {
    int radius;
    double x, y;  // click
    std::int32_t x0, y0, x1, y1;
  };
  // The block runs from cell-R to cell+R-1 and is shifted into [0, 49]. For radius 10 at column 3
  // the block would be -7..12, so it is shifted by 7 to 0..19. For column 45 it would be 35..54,
  // so it is shifted back to 30..49. With radius 8 at cell 25 the block is 17..32 and needs no
  // shift.
  const std::vector<Case> cases = {
      {10, 15.0, 17.0, 0, 0, 19, 19},       // station in cell (3, 4)
      {10, 180.0, 40.0, 30, 0, 49, 19},     // station in cell (45, 10)
      {8, 100.0, 100.0, 17, 17, 32, 32},    // station in cell (25, 25)
      {INT_MAX, 100.0, 100.0, 0, 0, 49, 49},
  };
  for (const Case& c : cases) {
    planner_.visualization_radius = c.radius;
    const std::string click = "click " + std::to_string(c.x) + " " + std::to_string(c.y);
    queue({click});
    planner_.draw_terrain_command();
    const Rfn_Heightfield& h = *planner_.terrain->heightfield;
    // The bounds are inclusive, so 0..19 covers 20 cells, which is 2R.
    EXPECT_EQ((std::vector<int>{h.x0, h.y0, h.x1, h.y1}), (std::vector<int>{c.x0, c.y0, c.x1, c.y1})) << click;
    queue({click});
    planner_.draw_clutter_command();
    const Rfn_Clutter& m = *planner_.terrain->clutter;
    EXPECT_EQ((std::vector<int>{m.x0, m.y0, m.x1, m.y1}), (std::vector<int>{c.x0, c.y0, c.x1, c.y1})) << click;
  }
  // After the loop, each window shows the field from the last case, which is the whole grid.
  EXPECT_EQ(terrain_map_window().shown, planner_.terrain->heightfield);
  EXPECT_EQ(clutter_map_window().shown, planner_.terrain->clutter);
  const auto windows = with_prefix(backend_, "window: new ");
  EXPECT_NE(std::find(windows.begin(), windows.end(), "\"Cellvane  -  Terrain\" 300x300"), windows.end());
  EXPECT_NE(std::find(windows.begin(), windows.end(), "\"Cellvane  -  Clutter\" 300x300"), windows.end());
}

TEST_F(DrawCommands, CoverageComputesTheBlockAroundTheClickedStation) {
  add_stations();
  load_terrain_here();
  // Radius 5 around station cell (25, 25) gives the 10 by 10 block 20..29. The click (101, 103) is
  // near that station's position (102, 102).
  planner_.visualization_radius = 5;
  queue({"click 101 103", "answer no"});
  planner_.coverage_command();

  const std::vector<std::string> status = with_prefix(backend_, "status: ");
  // The rim of a 10 by 10 block has 4 * 10 - 4 = 36 cells.
  ASSERT_EQ(status.size(), 2u + 36u) << "prompt, start and one progress text per rim cell";
  EXPECT_EQ(status[1], " Computing pathloss coverage map.");
  EXPECT_EQ(status.back(), " Computing pathloss coverage map, 100.00% done.");
  EXPECT_EQ(with_prefix(backend_, "question: ").front(), "Compute pathloss in buildings?");

  // This is the second station, placed in cell (25, 25).
  const Rfn_Tx& s = *std::next(planner_.stations.begin());
  EXPECT_EQ(s.cell_x, 25) << "the station is located on the terrain grid";
  EXPECT_EQ(s.cell_y, 25);
  const Rfn_Coverage* map = coverage_map_window().shown;
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->refCount, 1) << "the window holds the only reference";
  ASSERT_EQ(map->values.cols, 10u);
  ASSERT_EQ(map->values.rows, 10u);
  // Block 20..29 by 20..29; with "NO" the building cells stay 0.0, the others are computed.
  for (std::uint32_t r = 0; r < 10; ++r)
    for (std::uint32_t c = 0; c < 10; ++c) {
      const double v = map->values.get(c, r);
      // The station's own cell (5, 5), which is cell 25,25, is not a building because 25 % 6 = 1.
      // It is still expected to be 0.0.
      if (building(20 + c, 20 + r) || (c == 5 && r == 5))
        EXPECT_EQ(v, 0.0) << c << "," << r;
      else
        EXPECT_GT(v, 0.0) << c << "," << r;
    }
}

TEST_F(DrawCommands, EditorReordersRenumbersAndDropsAnOutdatedAssignment) {
  add_stations();
  give_assignment();
  // Counting flushes before the command isolates the redraws caused by the two edits.
  const std::size_t flushes = with_prefix(backend_, "window: flush \"Cellvane\"").size();
  // Station BS0000 excluded: to the back; then usable again: to the front.
  queue({"click 15 17", "set Status = excluded", "press Ok", "click 15 17", "set Status = usable", "press Ok",
         "click 0 0 right"});
  planner_.edit_base_station_command();
  // Excluding moves BS0000 to the back and making it usable brings it back to the front, so the
  // order ends where it began. Each edit still drops the assignment.
  EXPECT_EQ(labels(), (std::vector<std::string>{"BS0000", "BS0001", "BS0002"}));
  EXPECT_EQ(planner_.assignment, nullptr);
  EXPECT_EQ(with_prefix(backend_, "window: flush \"Cellvane\"").size(), flushes + 2) << "a redraw after every edit";

  give_assignment();
  // The click hits BS0001. Excluding it moves it behind BS0002, and a middle click ends the
  // command as well.
  queue({"click 101 101", "set Status = excluded", "press Ok", "click 0 0 middle"});
  planner_.edit_base_station_command();
  // Labels keep their text while the numbers are renumbered by position, so "BS0001" now carries
  // number 2.
  EXPECT_EQ(labels(), (std::vector<std::string>{"BS0000", "BS0002", "BS0001"}));
  EXPECT_EQ(planner_.stations.back().status, tx_excluded);
  EXPECT_EQ(planner_.assignment, nullptr);

  // Label only, cancelled, or nothing changed: the assignment stays; a move drops it.
  struct Edit {
    std::vector<std::string> actions;
    bool keeps;
  };
  // Each case clicks at (180, 40), next to the station of cell (45, 10), which after the earlier
  // reorder sits at index 1.
  const std::vector<Edit> edits = {
      {{"set Label = Tower", "press Ok"}, true},
      {{"set Height [m] = 44", "press Cancel"}, true},
      {{"press Ok"}, true},
      {{"set X-coordinate [m] = 20", "press Ok"}, false},
      {{"set Effectiv gain [dB] = 11", "press Ok"}, false},
  };
  for (const Edit& e : edits) {
    give_assignment();
    queue({"click 180 40"});
    for (const std::string& a : e.actions) queue({a});
    queue({"click 0 0 right"});
    planner_.edit_base_station_command();
    // The assignment survives only a label change, a cancelled dialog or an Ok with nothing
    // changed.
    EXPECT_EQ(planner_.assignment != nullptr, e.keeps) << e.actions.front();
  }
  EXPECT_EQ(planner_.stations.front().label, "BS0000");
  EXPECT_EQ(std::next(planner_.stations.begin())->label, "Tower");
  // Only the label edit changed a name, so the station that was BS0002 is now "Tower" and keeps
  // its place in the middle.
  EXPECT_EQ(labels(), (std::vector<std::string>{"BS0000", "Tower", "BS0001"}));
}

}  // namespace
