#include "propagation/coverage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/format.h"
#include "kit/scripted_backend.h"
#include "support/scripted_test.h"
#include "kit/window.h"
#include "maps/bitvector.h"
#include "maps/terrain.h"
#include "network/station.h"
#include "propagation/xia_bertoni.h"
#include "support/recording_services.h"
#include "support/terrain_files.h"

namespace {

struct BlockCase {
  const char* name;
  std::uint32_t cols, rows;
  std::int32_t i, j;
  std::int64_t radius;
  Rfn_CellBlock expected;
};

TEST(CoverageBlock, IsMovedInsideTheGridNotShrunk) {
  const std::vector<BlockCase> cases = {
      {"centred", 300, 300, 100, 120, 10, {90, 110, 109, 129}},
      {"near the lower-left corner", 300, 300, 3, 4, 10, {0, 0, 19, 19}},
      {"near the upper-right corner", 300, 300, 298, 295, 10, {280, 280, 299, 299}},
      {"grid narrower than the block", 50, 400, 20, 200, 150, {0, 50, 49, 349}},
      {"radius one", 300, 300, 7, 9, 1, {6, 8, 7, 9}},
      {"largest radius: the whole grid", 300, 200, 150, 100, INT_MAX, {0, 0, 299, 199}},
  };
  for (const BlockCase& c : cases) {
    const Rfn_Grid g(0.0, 0.0, 1.0, 1.0, c.cols, c.rows, 1.0);
    const Rfn_CellBlock b = coverage_block(g, c.i, c.j, c.radius);
    EXPECT_EQ((std::vector<int>{b.i0, b.j0, b.i1, b.j1}),
              (std::vector<int>{c.expected.i0, c.expected.j0, c.expected.i1, c.expected.j1}))
        << c.name;
  }
}

std::string city_folder() { return ::testing::TempDir() + "/coverage-" + std::to_string(::getpid()); }

// The block city (tests/support); the clutter covers the first clutter_cols columns. One folder
// per process: test processes running side by side never share a mapped file.
Rfn_Terrain* city(std::uint32_t clutter_cols) { return load_block_city(city_folder(), clutter_cols); }

// The planner's default Xia-Bertoni parameters.
const Rfn_XiaBertoniParameters city_model = {2.0, 1500.0, 0.95, true, 5.5225, 1.8, 32.2, 35.1, 15.8493192};

Rfn_XiaBertoni model_on(Rfn_Terrain* t) {
  return Rfn_XiaBertoni(t, 2.0, 1500.0, 0.95, true, 5.5225, 1.8, 32.2, 35.1, 15.8493192);
}

class Coverage : public ::testing::Test {
 protected:
  void SetUp() override {
    terrain = city(40);
    ASSERT_TRUE(terrain->loaded());
    station.position = kit::d3_point(165.0, 125.0, 30.0);  // cell (16, 12)
    station.locate(terrain->grid());
    probe.position = kit::d3_point(0.0, 0.0, 1.5);
  }
  void TearDown() override {
    terrain->unref();
    std::filesystem::remove_all(city_folder());
  }

  // A new map over the block around the station, computed with the given threads.
  Rfn_Coverage* compute(std::int64_t radius, bool in_buildings, unsigned threads = 1, Rfn_Terrain* on = nullptr,
                        const std::function<void(std::uint32_t)>& rim_cell_done = {}) {
    if (on == nullptr) on = terrain;
    block = coverage_block(on->grid(), station.cell_x, station.cell_y, radius);
    auto* map = new Rfn_Coverage(Rfn_Grid(block.width(), block.height(), 0.0, 0.0, 1.0, 1.0, 1.0));
    Rfn_Rx p = probe;
    compute_coverage(*map, *on, city_model, station, p, block, in_buildings, threads, rim_cell_done);
    return map;
  }
  double at(const Rfn_Coverage& m, std::int32_t c, std::int32_t r) const {
    return m.values.get(static_cast<std::uint32_t>(c - block.i0), static_cast<std::uint32_t>(r - block.j0));
  }

  Rfn_Terrain* terrain = nullptr;
  Rfn_Tx station;
  Rfn_Rx probe;
  Rfn_CellBlock block;
};

TEST(CoverageMap, StartsEmptyWithItsLegend) {
  const Rfn_Grid g(10, 20, 0.0, 0.0, 1.0, 1.0, 1.0);
  auto* m = new Rfn_Coverage(g);
  EXPECT_EQ(m->values.rows, 20u);
  EXPECT_EQ(m->values.cols, 10u);
  for (std::uint32_t i = 0; i < m->values.count; ++i) ASSERT_EQ(m->values.get(i), 0.0);
  EXPECT_EQ(m->legend.last, 15);
  EXPECT_EQ(m->legend.index_of(0.0), 0) << "a cell not computed takes the class below 50 dB";
  EXPECT_EQ(m->legend.index_of(55.0), 1);
  EXPECT_EQ(m->legend.index_of(175.0), 13);
  EXPECT_EQ(m->legend.index_of(180.0), 15) << "from 180 dB on: the overflow class";
  EXPECT_EQ(m->refCount, 1);
  m->unref();
}

TEST(CoverageMapDeathTest, LettingGoOfAMapNobodyHoldsIsFatal) {
  auto* m = new Rfn_Coverage(Rfn_Grid(2, 2, 0.0, 0.0, 1.0, 1.0, 1.0));
  m->refCount = 0;
  EXPECT_DEATH(m->unref(), "in file Rfn_Coverage at line 44: refCount!=0");
  m->refCount = 1;
  m->unref();
}

TEST_F(Coverage, RadiusOneComputesTheThreeCellsBesideTheStation) {
  Rfn_Coverage* m = compute(1, true);
  EXPECT_EQ((std::vector<int>{block.i0, block.j0, block.i1, block.j1}), (std::vector<int>{15, 11, 16, 12}));
  for (std::int32_t r = block.j0; r <= block.j1; ++r)
    for (std::int32_t c = block.i0; c <= block.i1; ++c) {
      if (c == station.cell_x && r == station.cell_y)
        EXPECT_EQ(at(*m, c, r), 0.0) << "the station's own cell";
      else
        EXPECT_GT(at(*m, c, r), 0.0) << c << "," << r;
    }
  m->unref();
}

// Every cell takes the loss along the profile of the first ray (in rim order) that reaches it;
// with "NO" to the buildings question the building cells stay 0.0.
TEST_F(Coverage, EachCellTakesTheLossAlongItsFirstRay) {
  for (const bool in_buildings : {false, true}) {
    Rfn_Coverage* m = compute(12, in_buildings);
    Rfn_XiaBertoni model = model_on(terrain);
    std::set<std::pair<int, int>> seen;
    std::vector<double> h;
    std::vector<std::int32_t> xs, ys;
    Rfn_TxBitvector bits;
    Rfn_Rx p = probe;
    int computed = 0;
    Rfn_Grid::iterator_border rim(&terrain->grid(), block.i0, block.j0, block.i1, block.j1);
    for (; !rim.done(); ++rim) {
      std::int32_t n = 0;
      ASSERT_TRUE(terrain->height_profile_cells(station.cell_x, station.cell_y, rim.x, rim.y, n, h, xs, ys));
      ASSERT_TRUE(terrain->clutter_profile(station.cell_x, station.cell_y, rim.x, rim.y, bits));
      for (std::int32_t k = 1; k < n; ++k) {
        if (!seen.insert({xs[k], ys[k]}).second) continue;
        const double value = at(*m, xs[k], ys[k]);
        if (!in_buildings && !terrain->is_outdoor(xs[k], ys[k])) {
          EXPECT_EQ(value, 0.0) << "building cell " << xs[k] << "," << ys[k];
          continue;
        }
        const Rfn_Grid& g = terrain->grid();
        p.position = kit::d3_point(g.xmin + xs[k] * g.dx, g.ymin + ys[k] * g.dy, 1.5);
        p.set_cell(xs[k], ys[k]);
        ASSERT_GT(value, 0.0);
        EXPECT_EQ(value, -10.0 * std::log10(model.gain_along(station, p, h, bits, k + 1))) << xs[k] << "," << ys[k];
        ++computed;
      }
    }
    EXPECT_EQ(at(*m, station.cell_x, station.cell_y), 0.0);
    EXPECT_GT(computed, 200) << "most of the block is reached";
    m->unref();
  }
}

// A cell on a straight ray (along the station's row or column) lies on the same line of cells as
// a direct link: it shows the loss the assignment computes for a user there, its own building
// flag deciding the indoor attenuation.
TEST_F(Coverage, CellsOnStraightRaysHaveTheLossOfADirectLink) {
  Rfn_Coverage* m = compute(40, true);
  Rfn_XiaBertoni model = model_on(terrain);
  const Rfn_Grid& g = terrain->grid();
  int indoor = 0, outdoor = 0;
  auto check = [&](std::int32_t c, std::int32_t r) {
    if (c == station.cell_x && r == station.cell_y) return;
    Rfn_Rx p = probe;
    p.position = kit::d3_point(g.xmin + c * g.dx, g.ymin + r * g.dy, 1.5);
    p.set_cell(c, r);
    EXPECT_EQ(at(*m, c, r), -10.0 * std::log10(model.gain(station, p))) << c << "," << r;
    ++(terrain->is_outdoor(c, r) ? outdoor : indoor);
  };
  for (std::int32_t c = block.i0; c <= block.i1; ++c) check(c, station.cell_y);
  for (std::int32_t r = block.j0; r <= block.j1; ++r) check(station.cell_x, r);
  EXPECT_GT(indoor, 5);
  EXPECT_GT(outdoor, 5);
  m->unref();
}

// Shared among threads the rays give the very same map, also where rim cells lie beyond the
// clutter (no ray) and the block is the whole grid.
TEST_F(Coverage, ThreadsGiveTheSameMapAsOne) {
  Rfn_Terrain* part = city(25);
  ASSERT_TRUE(part->loaded());
  for (Rfn_Terrain* on : {terrain, part})
    for (const bool in_buildings : {false, true})
      for (const std::int64_t radius : {std::int64_t{5}, std::int64_t{40}}) {
        Rfn_Coverage* one = compute(radius, in_buildings, 1, on);
        Rfn_Coverage* four = compute(radius, in_buildings, 4, on);
        ASSERT_EQ(one->values.count, four->values.count);
        EXPECT_EQ(std::memcmp(one->values.data, four->values.data, sizeof(double) * one->values.count), 0)
            << "radius " << radius << (in_buildings ? " with" : " without") << " buildings";
        one->unref();
        four->unref();
      }
  part->unref();
}

TEST_F(Coverage, FewerThanAHundredRimCellsShowOneProgressTextEach) {
  for (const unsigned threads : {1u, 3u}) {
    recording_services services;
    Rfn_Coverage* m = compute(5, true, threads);  // 10 by 10 cells: 36 rim cells
    ASSERT_EQ(services.status_texts.size(), 36u) << threads << " threads";
    EXPECT_EQ(services.status_texts.front(), " Computing pathloss coverage map, 2.78% done.");
    EXPECT_EQ(services.status_texts[17], " Computing pathloss coverage map, 50.00% done.");
    EXPECT_EQ(services.status_texts.back(), " Computing pathloss coverage map, 100.00% done.");
    m->unref();
  }
}

// Status texts kept as they come, with a check that they all come from the thread that made the
// services; another thread may wait until some number of them has come.
class latched_services final : public kit::services {
 public:
  latched_services() { previous_ = kit::install_services(this); }
  ~latched_services() override { kit::install_services(previous_); }
  void message(const std::string&) override {}
  bool confirm(const std::string&) override { return false; }
  void status(const std::string& text) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (std::this_thread::get_id() != owner_) off_owner_ = true;
    texts_.push_back(text);
    grown_.notify_all();
  }
  void redraw() override {}
  bool read_click(const std::string&, kit::point&) override { return false; }
  // False when the texts did not come within a long while (a broken computation, not a slow one).
  bool wait_for(std::size_t count) {
    std::unique_lock<std::mutex> guard(lock_);
    return grown_.wait_for(guard, std::chrono::seconds(20), [&] { return texts_.size() >= count; });
  }
  std::size_t count() {
    std::lock_guard<std::mutex> guard(lock_);
    return texts_.size();
  }
  std::vector<std::string> texts() {
    std::lock_guard<std::mutex> guard(lock_);
    return texts_;
  }
  bool off_owner() {
    std::lock_guard<std::mutex> guard(lock_);
    return off_owner_;
  }

 private:
  kit::services* previous_ = nullptr;
  std::mutex lock_;
  std::condition_variable grown_;
  std::vector<std::string> texts_;
  std::thread::id owner_ = std::this_thread::get_id();
  bool off_owner_ = false;
};

// The whole grid (136 rim cells, so some counts show no text). With threads the last rim cell to
// be finished is held until the texts of all the others have come: they come while rays are
// computed, not after them, the same texts in the same order as with one thread, from the
// calling thread alone; the map stays the one-thread map.
TEST_F(Coverage, WithThreadsTheProgressTextsComeWhileTheRaysAreComputed) {
  std::vector<std::string> serial_texts;
  std::size_t before_last = 0;  // texts shown before the last rim cell counts
  Rfn_Coverage* one;
  {
    latched_services services;
    std::uint32_t rim_cells = 0;
    one = compute(40, true, 1, nullptr, [&](std::uint32_t) {
      ++rim_cells;
      before_last = services.count();
    });
    ASSERT_EQ(rim_cells, 136u);
    serial_texts = services.texts();
  }
  ASSERT_GT(serial_texts.size(), 90u);
  ASSERT_GE(before_last + 1, serial_texts.size());
  for (const unsigned threads : {2u, 3u, 8u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    latched_services services;
    std::atomic<std::uint32_t> handled{0};
    std::atomic<bool> held{false}, came{false};
    Rfn_Coverage* shared = compute(40, true, threads, nullptr, [&](std::uint32_t) {
      if (handled.fetch_add(1) + 1 < 136) return;
      held = true;
      came = services.wait_for(before_last);
    });
    EXPECT_TRUE(held.load());
    EXPECT_TRUE(came.load()) << "the texts of the other rim cells came while the last ray was held";
    EXPECT_EQ(services.texts(), serial_texts);
    EXPECT_FALSE(services.off_owner()) << "every text from the calling thread";
    ASSERT_EQ(one->values.count, shared->values.count);
    EXPECT_EQ(std::memcmp(one->values.data, shared->values.data, sizeof(double) * one->values.count), 0);
    shared->unref();
  }
  one->unref();
}

// Above a hundred rim cells a text shows only when the done fraction passes the next hundredth:
// 99 texts, from 2 of 136 cells (1/136 is below 1 %); the threshold, grown by 0.01 per text,
// stands just above 1 after the 99th, so the last text is not at 100 %.
TEST_F(Coverage, MoreThanAHundredRimCellsShowOneProgressTextPerHundredth) {
  for (const unsigned threads : {1u, 3u}) {
    recording_services services;
    Rfn_Coverage* m = compute(40, true, threads);  // the whole grid, 40 by 30 cells: 136 rim cells
    ASSERT_EQ(2 * (block.width() + block.height()) - 4, 136u);
    ASSERT_EQ(services.status_texts.size(), 99u) << threads << " threads";
    EXPECT_EQ(services.status_texts[0], " Computing pathloss coverage map, 1.47% done.");
    EXPECT_EQ(services.status_texts[1], " Computing pathloss coverage map, 2.21% done.");
    EXPECT_EQ(services.status_texts.back(), " Computing pathloss coverage map, 99.26% done.");
    m->unref();
  }
}

class CoverageWindow : public ScriptedTest {
 protected:
  void TearDown() override {
    release_map_windows();
    ScriptedTest::TearDown();
  }
  // A map of cols x rows cells whose value at (c, r) is 60 + c + 0.01 r.
  static Rfn_Coverage* ramp(std::uint32_t cols, std::uint32_t rows) {
    auto* m = new Rfn_Coverage(Rfn_Grid(cols, rows, 0.0, 0.0, 1.0, 1.0, 1.0));
    for (std::uint32_t r = 0; r < rows; ++r)
      for (std::uint32_t c = 0; c < cols; ++c) m->values.ref(c, r) = 60.0 + c + 0.01 * r;
    return m;
  }
  std::string last_text(const kit::window& w) {
    std::string text;
    for (const kit::draw_op& op : kit::scripted_backend::display_list(w))
      if (op.what == kit::draw_op::kind::ctext) text = op.text;
    return text;
  }
};

TEST_F(CoverageWindow, ReadsOutTheCellUnderTheMouseAndHoldsOneMap) {
  Rfn_Coverage* a = ramp(7, 5);
  a->show(nullptr, true, 0, 0, 0, 0);
  kit::window* w = coverage_map_window().map_window;
  ASSERT_NE(w, nullptr);
  const auto& t = backend_.transcript();
  EXPECT_NE(std::find(t.begin(), t.end(), "window: new \"Cellvane  -  Coverage\" 300x300"), t.end());
  EXPECT_EQ(a->refCount, 2);

  // The right and top edges read the last column and row, not one beyond.
  const struct {
    double x, y;
    const char* text;
  } readouts[] = {{300.0, 300.0, "   66.0 dB  "}, {0.0, 0.0, "   60.0 dB  "}, {-4.0, 150.0, "   60.0 dB  "},
                  {299.0, 59.0, "   66.0 dB  "}, {43.0, 61.0, "   61.0 dB  "}};
  for (const auto& c : readouts) {
    w->handle_coord(c.x, c.y);
    EXPECT_EQ(last_text(*w), c.text) << c.x << "," << c.y;
  }
  EXPECT_EQ(a->readout(*w, 300.0, 300.0), kit::format("  %5.1f dB  ", 60.0 + 6 + 0.04));

  // A region redraw draws the map again.
  w->handle_redraw(-5.5, 10.2, 320.0, 40.9);
  const auto& ops = kit::scripted_backend::display_list(*w);
  EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](const kit::draw_op& op) { return op.what == kit::draw_op::kind::pixrect; }), 1);

  // A second map releases the first; closing the window releases the second.
  Rfn_Coverage* b = ramp(3, 3);
  b->show(nullptr, true, 0, 0, 0, 0);
  EXPECT_EQ(a->refCount, 1);
  EXPECT_EQ(b->refCount, 2);
  a->unref();
  w = coverage_map_window().map_window;
  w->handle_close();
  EXPECT_EQ(b->refCount, 1);
  EXPECT_EQ(coverage_map_window().shown, nullptr);
  b->unref();
}

}  // namespace
