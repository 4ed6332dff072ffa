// The controller's user services, main view, refit, ownership and station marking, and the stop
// prompt, on the scripted window-kit backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "app/planner.h"
#include "kit/random_source.h"
#include "kit/scripted_backend.h"
#include "kit/window.h"
#include "maps/terrain.h"
#include "support/scripted_test.h"
#include "support/stations.h"
#include "support/terrain_files.h"
#include "engine/assignment.h"
#include "engine/link_data.h"
#include "search/run_commands.h"
#include "support/transcript.h"
#include "traffic/distribution.h"

namespace {

// A distribution that covers a fixed box and draws it as one rectangle.
class BoxDistribution final : public Rfn_RxDistribution {
 public:
  BoxDistribution(kit::point ll, kit::point ur) : ll_(ll), ur_(ur) {}
  void display(kit::window*, bool, int, int, int, int) override {}
  void draw(kit::window* w, const kit::color& c) override { w->draw_rectangle(ll_.x, ll_.y, ur_.x, ur_.y, c); }
  void generate(std::list<Rfn_Rx>& out, const Rfn_Terrain*, double, bool, double, double, double, double,
                double, double, double, double, double, double) override {
    out.clear();
  }
  // These corners are the box that refit adds for a loaded distribution; the distribution-only
  // refit case widens -200..800 from them.
  kit::point lower_left() const override { return ll_; }
  kit::point upper_right() const override { return ur_; }

 protected:
  // Not reached: generate above places no user.
  std::unique_ptr<Rfn_GenerationUnits> generation_units() const override { return nullptr; }
  kit::random_source& chance_source() const override { return source_; }

 private:
  kit::point ll_, ur_;
  // Handed out by a const method, which is why it is mutable.
  mutable kit::random_source source_;
};

// A controller with a main window on a scripted backend of its own.
class WithWindow : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    // Routes the kit's services to this controller; the previous services are kept so TearDown can
    // put them back.
    previous_services_ = kit::install_services(&planner_);
  }
  void TearDown() override {
    delete planner_.window;
    planner_.window = nullptr;
    kit::install_services(previous_services_);
    ScriptedTest::TearDown();
  }
  kit::window& open() {
    kit::window* w = planner_.open_main_window();
    // RefitTable's fallback rows expect these same coordinates: x 0..100 and y from 0.
    w->init(0.0, 100.0, 0.0, 0, true);
    return *w;
  }
  // The drawing operations the scripted backend recorded for the main window, in drawing order.
  const std::vector<kit::draw_op>& ops() { return kit::scripted_backend::display_list(*planner_.window); }

  kit::services* previous_services_ = nullptr;
  Rfn_Planner planner_;
};

// With no main window every service does nothing: nothing reaches the backend's transcript, and
// both prompts answer false.
TEST_F(WithWindow, ServicesAreSilentWithoutAMainWindow) {
  planner_.message("hello");
  planner_.status(" working");
  planner_.after_event();
  planner_.disable_panel();
  EXPECT_FALSE(planner_.confirm("sure?"));
  kit::point p;
  EXPECT_FALSE(planner_.read_click(" Select base station!", p));
  EXPECT_FALSE(planner_.stop_requested());
  EXPECT_FALSE(planner_.status_shown);
  EXPECT_TRUE(backend_.transcript().empty());
}

// A second status call only changes the text of the line already open; after_event closes the line
// and clears status_shown.
TEST_F(WithWindow, StatusLineOpensOnceAndCloses) {
  kit::window& w = open();
  planner_.status(" first");
  planner_.status(" second");
  EXPECT_TRUE(w.status_open());
  EXPECT_EQ(w.status_text(), " second");
  EXPECT_TRUE(planner_.status_shown);
  planner_.after_event();
  EXPECT_FALSE(w.status_open());
  EXPECT_FALSE(planner_.status_shown);
}

// The click point is written out whatever the button (10,20 then 30,40 then 50,60), but only the
// left button returns true. The prompt's status line is closed each time.
TEST_F(WithWindow, ReadClickReturnsTrueOnlyForTheLeftButtonAndRemovesThePrompt) {
  kit::window& w = open();
  const struct {
    const char* click;
    bool left;
  } cases[] = {{"click 10 20 left", true}, {"click 30 40 right", false}, {"click 50 60 middle", false}};
  double x = 10.0;
  for (const auto& c : cases) {
    ASSERT_TRUE(backend_.queue_line(c.click));
    kit::point p;
    EXPECT_EQ(planner_.read_click(" Select base station! (Right button to BREAK)", p), c.left) << c.click;
    EXPECT_DOUBLE_EQ(p.x, x);
    EXPECT_DOUBLE_EQ(p.y, x + 10.0);
    EXPECT_FALSE(w.status_open());
    x += 20.0;
  }
}

// With nothing queued, no question is asked and the search goes on. A click of either button
// brings the question, and the answer alone decides; every queued line is consumed. A null window
// never asks to stop.
TEST_F(WithWindow, StopPromptAsksOnlyAfterAPress) {
  open();
  const struct {
    std::vector<const char*> actions;
    bool stop;
    bool asked;
  } cases[] = {
      {{}, false, false},
      {{"click 5 5 left", "answer yes"}, true, true},
      {{"click 5 5 right", "answer no"}, false, true},
  };
  for (const auto& c : cases) {
    for (const char* a : c.actions) ASSERT_TRUE(backend_.queue_line(a));
    // Counted before and after each case, since the transcript keeps growing over the cases.
    const std::size_t questions = with_prefix(backend_, "question: Do you want to stop the search?").size();
    EXPECT_EQ(search_stop_requested(planner_.window), c.stop);
    EXPECT_EQ(with_prefix(backend_, "question: Do you want to stop the search?").size() - questions, c.asked ? 1u : 0u);
    EXPECT_EQ(backend_.pending(), 0u);
  }
  EXPECT_FALSE(search_stop_requested(nullptr));
}

// The margin on each side is a tenth of the wider extent of the union of the loaded boxes. Users
// 100..500 by 200..400 give 40, hence x 60..540 and y from 160; stations and users together span
// 0..1000 by 200..900, so the margin is 100. A single station comes out as 240..360 and from 290.
// When the width underflows (1e-310), overflows (2e308) or cannot be widened (1e300), the window
// falls back to 0..100 from 0 instead of keeping the previous case's view.
TEST_F(WithWindow, RefitTable) {
  kit::window& w = open();
  struct Case {
    const char* what;
    std::vector<kit::point> users_box, stations_box, distribution_box;  // empty: none
    double x0, x1, y0;
  };
  const Case cases[] = {
      {"nothing loaded", {}, {}, {}, 0.0, 100.0, 0.0},
      {"users only", {{100, 200}, {500, 400}}, {}, {}, 60.0, 540.0, 160.0},
      {"stations and users", {{100, 200}, {500, 400}}, {{0, 300}, {1000, 900}}, {}, -100.0, 1100.0, 100.0},
      {"distribution only", {}, {}, {{-200, -100}, {800, 0}}, -300.0, 900.0, -200.0},
      {"one station", {}, {{300, 300}, {300, 300}}, {}, 240.0, 360.0, 290.0},
      {"stations half a metre apart", {}, {{10, 20}, {10.5, 20}}, {}, 9.95, 10.55, 19.95},
      {"a box too narrow for a scale", {}, {{0, 0}, {1e-310, 0}}, {}, 0.0, 100.0, 0.0},
      {"boxes too far apart for a picture", {{-1e308, 0}, {1e308, 0}}, {}, {}, 0.0, 100.0, 0.0},
      {"one station too far out to widen", {}, {{1e300, 0}, {1e300, 0}}, {}, 0.0, 100.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    planner_.users.clear();
    planner_.stations.clear();
    if (planner_.distribution != nullptr) planner_.distribution->unref();
    planner_.distribution = nullptr;
    if (!c.users_box.empty()) {
      // Only one user is placed, so refit must read the box fields: the expected 540 comes from
      // the corner at 500, not from the user at 100.
      planner_.users.push_back(user_at(c.users_box[0].x, c.users_box[0].y, 0, 0));
      planner_.users_lower_left = c.users_box[0];
      planner_.users_upper_right = c.users_box[1];
    }
    if (!c.stations_box.empty()) {
      planner_.stations.push_back(station_at(c.stations_box[0].x, c.stations_box[0].y, 0, 0));
      planner_.stations_lower_left = c.stations_box[0];
      planner_.stations_upper_right = c.stations_box[1];
    }
    if (!c.distribution_box.empty()) {
      planner_.distribution = new BoxDistribution(c.distribution_box[0], c.distribution_box[1]);
    }
    planner_.refit_coordinates();
    EXPECT_DOUBLE_EQ(w.xmin(), c.x0);
    EXPECT_DOUBLE_EQ(w.xmax(), c.x1);
    EXPECT_DOUBLE_EQ(w.ymin(), c.y0);
  }
}

// A width of 1100 gives a margin of 110, hence x -110..1210 and y from -110.
TEST_F(WithWindow, RefitReachesTheTerrainsOuterCellEdges) {
  // Heights: 10 m cells centred 5..995 (edges 0..1000); clutter: 10 m cells centred 105..1095
  // (edges 100..1100). The union of both outer boxes is 0..1100 in x, from 0 in y.
  const std::string base = (std::filesystem::temp_directory_path() /
                            ("cellvane-view-" + std::to_string(getpid()))).string();
  ASSERT_TRUE(write_terrain_files(base + ".map", raster(100, 100, 5.0, 5.0, 10.0),
                                  [](std::uint32_t, std::uint32_t) { return std::int16_t{10}; },
                                  clutter_layout_of(raster(100, 100, 105.0, 105.0, 10.0)),
                                  [](std::uint32_t, std::uint32_t) { return false; }));
  planner_.terrain = load_terrain(base + ".map");
  std::filesystem::remove(base + ".map");
  std::filesystem::remove(base + ".urb");
  ASSERT_TRUE(planner_.terrain->loaded());
  kit::window& w = open();
  planner_.refit_coordinates();
  EXPECT_DOUBLE_EQ(w.xmin(), -110.0);
  EXPECT_DOUBLE_EQ(w.xmax(), 1210.0);
  EXPECT_DOUBLE_EQ(w.ymin(), -110.0);
}

// The expected order is the white background, the distribution's rectangle, the three users as
// points, then the stations as nodes. Seven stations with statuses 0 to 5 and -1 give only five
// nodes, so two of those statuses draw no node.
TEST_F(WithWindow, MainViewLayersAndColours) {
  open();
  planner_.distribution = new BoxDistribution({0, 0}, {90, 90});
  planner_.stations = {station_at(10, 10, 0, 0), station_at(20, 10, 1, 1), station_at(30, 10, 2, 2),
                       station_at(40, 10, 3, 3), station_at(50, 10, 4, 4), station_at(60, 10, 5, 5),
                       station_at(70, 10, 6, -1)};
  planner_.users = {user_at(15, 50, 0, 0), user_at(25, 50, 1, 2), user_at(35, 50, 2, 6)};
  for (Rfn_Rx& u : planner_.users) u.serving_tx = 99;  // no assignment: left as it is
  planner_.redraw();

  using K = kit::draw_op::kind;
  std::vector<std::pair<K, int>> got;
  for (const kit::draw_op& op : ops()) got.emplace_back(op.what, op.color);
  const std::vector<std::pair<K, int>> want = {
      {K::filled_rectangle, kit::white}, {K::rectangle, kit::yellow},
      {K::point, kit::black},            {K::point, kit::green},
      {K::point, kit::orange},           {K::node, kit::green},
      {K::node, kit::black},             {K::node, kit::red},
      {K::node, kit::violet},            {K::node, kit::orange}};
  EXPECT_EQ(got, want);
  for (const Rfn_Rx& u : planner_.users) EXPECT_EQ(u.serving_tx, 99);
  for (const kit::draw_op& op : ops()) {
    if (op.what == K::node) {
      EXPECT_EQ(op.node_width, 4);
    }
  }
}

// The candidates are stations 1, 0 and 2. used_station maps a reduced index to a station number,
// and serving holds reduced indexes. User 0 has 2, so station 0 at (10,10); user 1 has 0, so
// station 1 at (90,10); users 2 and 3 have 1, so station 2 at (50,90). Redraw draws one pink
// segment per user, from the user to that station, and writes the station numbers 0, 1, 2, 2 into
// serving_tx.
TEST_F(WithWindow, AssignmentLinesEndAtTheServingStations) {
  open();
  planner_.stations = {station_at(10, 10, 0, 0), station_at(90, 10, 1, 3), station_at(50, 90, 2, 0)};
  planner_.users = {user_at(20, 20, 0, 0), user_at(80, 20, 1, 0), user_at(50, 80, 2, 0), user_at(60, 70, 3, 0)};
  Rfn_LinkData store;
  store.allocate(3, 4);
  // Candidates in the controller's order: the fixed station first.
  std::list<Rfn_Tx> candidates = {planner_.stations.front(), planner_.stations.back()};
  candidates.push_front(*std::next(planner_.stations.begin()));
  auto* a = new Rfn_Assignment(&store, 1, candidates);
  a->used_station = {1, 2, 0};  // reduced index -> station number
  a->serving = {2, 0, 1, 1};
  planner_.assignment = a;
  planner_.redraw();

  std::vector<std::pair<kit::point, kit::point>> segments;
  for (const kit::draw_op& op : ops()) {
    if (op.what == kit::draw_op::kind::segment) {
      EXPECT_EQ(op.color, kit::pink);
      segments.emplace_back(op.pts[0], op.pts[1]);
    }
  }
  const std::vector<std::pair<kit::point, kit::point>> want = {
      {{20, 20}, {10, 10}}, {{80, 20}, {90, 10}}, {{50, 80}, {50, 90}}, {{60, 70}, {50, 90}}};
  EXPECT_EQ(segments, want);
  std::vector<int> serving;
  for (const Rfn_Rx& u : planner_.users) serving.push_back(u.serving_tx);
  EXPECT_EQ(serving, (std::vector<int>{0, 1, 2, 2}));
}

// used flags candidate positions: the list 3, 1, 0, 2 with flags 0, 1, 0, 1 marks stations 1 and
// 2. Used candidate 2 becomes 1 and unused candidate 0 becomes 2. Stations 1 and 3, with status 3,
// keep it whether used or not, and station 4, not a candidate, keeps 4. Without an assignment
// nothing changes.
TEST(PlannerMarking, MarkUsedStationsTable) {
  Rfn_Planner p;
  p.stations = {station_at(0, 0, 0, 0), station_at(1, 0, 1, 3), station_at(2, 0, 2, 0),
                station_at(3, 0, 3, 3), station_at(4, 0, 4, 4)};
  // Candidates F1 (3), F3 (1), then 0 and 2; used: station 1 (fixed), station 2.
  std::list<Rfn_Tx> candidates;
  for (int n : {3, 1, 0, 2}) candidates.push_back(*std::next(p.stations.begin(), n));
  Rfn_LinkData store;
  store.allocate(4, 0);
  p.assignment = new Rfn_Assignment(&store, 1, candidates);
  p.assignment->used = {0, 1, 0, 1};
  p.mark_used_stations();
  std::vector<int> status;
  for (const Rfn_Tx& s : p.stations) status.push_back(s.status);
  EXPECT_EQ(status, (std::vector<int>{2, 3, 1, 3, 4}));

  Rfn_Planner empty;
  empty.stations = {station_at(0, 0, 0, 0)};
  empty.mark_used_stations();
  EXPECT_EQ(empty.stations.front().status, 0);
}

// Setting the fields takes no reference, and the destructor leaves both counts at 1, so the
// caller's unref below is the last one.
TEST(PlannerOwnership, DestructorReleasesOnlyItsOwnReferences) {
  auto* terrain = new Rfn_Terrain();
  terrain->ref();
  auto* distribution = new BoxDistribution({0, 0}, {1, 1});
  distribution->ref();
  {
    Rfn_Planner p;
    p.terrain = terrain;
    p.distribution = distribution;
  }
  EXPECT_EQ(terrain->refCount, 1);
  EXPECT_EQ(distribution->refCount, 1);
  terrain->unref();
  distribution->unref();
}

// A fresh controller names its five files in the current directory, with a trailing slash. Its
// user region counts 400 points and its station region 40.
TEST(PlannerDefaults, FreshControllerHoldsNothingAndNamesItsFilesInTheStartDirectory) {
  const Rfn_Planner p;
  EXPECT_TRUE(p.users.empty());
  EXPECT_TRUE(p.stations.empty());
  EXPECT_EQ(p.terrain, nullptr);
  EXPECT_EQ(p.distribution, nullptr);
  EXPECT_EQ(p.assignment, nullptr);
  EXPECT_EQ(p.window, nullptr);
  EXPECT_FALSE(p.status_shown);
  const std::string dir = current_directory_path() + "/";
  const struct {
    const Rfn_Filename& f;
    const char* name;
    const char* ext;
  } files[] = {{p.users_file, "mu", ".drx"},
               {p.distribution_file, "mu_dis", ".drd"},
               {p.stations_file, "bs", ".dtx"},
               {p.terrain_file, "terrain", ".map"},
               {p.assignment_file, "as", ".dat"}};
  for (const auto& f : files) {
    EXPECT_EQ(f.f.dir, dir);
    EXPECT_EQ(f.f.name, f.name);
    EXPECT_EQ(f.f.ext, f.ext);
  }
  EXPECT_EQ(p.user_region.count, 400);
  EXPECT_EQ(p.station_region.count, 40);
}

}  // namespace
