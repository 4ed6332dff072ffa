#include "maps/map_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/format.h"
#include "kit/scripted_backend.h"
#include "support/scripted_test.h"
#include "kit/window.h"
#include "maps/clutter.h"
#include "maps/heightfield.h"
#include "maps/terrain.h"
#include "support/terrain_files.h"
#include "terrain_fixtures.h"

namespace {

// A map object that counts its references and records how it was asked to show itself.
struct counted_map {
  int refs = 1;
  bool* deleted = nullptr;
  std::vector<std::array<std::uint32_t, 5>>* shows = nullptr;
  Rfn_MapWindow<counted_map>* record = nullptr;

  void ref() { ++refs; }
  void unref() {
    if (--refs == 0) {
      *deleted = true;
      delete this;
    }
  }
  void show(kit::window*, bool full, std::uint32_t px0, std::uint32_t py0, std::uint32_t px1, std::uint32_t py1) {
    full = record->begin_show(this, full);
    shows->push_back({full ? 1u : 0u, px0, py0, px1, py1});
  }
  std::string readout(const kit::window&, double x, double y) const { return kit::format("%g/%g", x, y); }
};

class MapWindow : public ScriptedTest {
 protected:
  void TearDown() override {
    release_map_windows();
    ScriptedTest::TearDown();
  }
  counted_map* make(bool& deleted) {
    auto* m = new counted_map;
    m->deleted = &deleted;
    m->shows = &shows_;
    m->record = &record_;
    return m;
  }
  bool has_line(const std::string& line) const {
    const auto& t = backend_.transcript();
    return std::find(t.begin(), t.end(), line) != t.end();
  }

  Rfn_MapWindow<counted_map> record_{
      "Cellvane  -  Test", 60,
      {[this](kit::window* w, double x0, double y0, double x1, double y1) { record_.redraw_region(w, x0, y0, x1, y1); },
       [this](kit::window* w) { record_.close(w); },
       [this](kit::window* w, double x, double y) { record_.coord(w, x, y); }}};
  std::vector<std::array<std::uint32_t, 5>> shows_;
};

}  // namespace

TEST_F(MapWindow, ShownObjectsLiveWhileShownAndGoWithTheWindow) {
  bool a_gone = false, b_gone = false;
  counted_map* a = make(a_gone);
  a->show(nullptr, false, 0, 0, 0, 0);
  ASSERT_NE(record_.map_window, nullptr);
  EXPECT_TRUE(has_line("window: new \"Cellvane  -  Test\" 300x300"));
  EXPECT_TRUE(has_line("window: display \"Cellvane  -  Test\" 300x300"));
  EXPECT_EQ(shows_.back()[0], 1u) << "the first display is full";
  EXPECT_EQ(a->refs, 2);

  a->unref();  // the owner lets go; the window keeps it alive
  EXPECT_FALSE(a_gone);
  a->show(nullptr, false, 1, 2, 3, 4);
  EXPECT_EQ(a->refs, 1) << "showing the same object again takes no new reference";
  EXPECT_EQ(shows_.back(), (std::array<std::uint32_t, 5>{0, 1, 2, 3, 4}));

  counted_map* b = make(b_gone);
  b->show(nullptr, true, 0, 0, 0, 0);
  EXPECT_TRUE(a_gone) << "a second object releases the first";
  EXPECT_EQ(b->refs, 2);
  b->unref();

  // The user closes the window from its close box: hidden at once, the object let go, the
  // window itself deleted only after its handler has returned.
  kit::window* w = record_.map_window;
  const std::size_t windows = kit::all_windows().size();
  w->handle_close();
  EXPECT_TRUE(b_gone);
  EXPECT_EQ(record_.map_window, nullptr);
  EXPECT_FALSE(record_.displayed);
  EXPECT_TRUE(has_line("window: close \"Cellvane  -  Test\""));
  EXPECT_EQ(kit::all_windows().size(), windows);
  release_map_windows();
  EXPECT_EQ(kit::all_windows().size(), windows - 1);

  // Showing again makes and places a new window.
  bool c_gone = false;
  counted_map* c = make(c_gone);
  c->show(nullptr, false, 0, 0, 0, 0);
  EXPECT_NE(record_.map_window, nullptr);
  EXPECT_EQ(shows_.back()[0], 1u);
  const auto& t = backend_.transcript();
  EXPECT_EQ(std::count(t.begin(), t.end(), "window: display \"Cellvane  -  Test\" 300x300"), 2);
  c->unref();
  release_map_windows();
  EXPECT_TRUE(c_gone);
}

// A show by the program (a draw command) brings the existing window to the front, whatever it
// shows; the window's own redraws (a resize, an exposure) and its first display do not raise it.
TEST_F(MapWindow, AShowBringsTheExistingWindowToTheFrontButItsRedrawsDoNot) {
  const auto raises = [this] {
    const auto& t = backend_.transcript();
    return std::count(t.begin(), t.end(), "window: raise \"Cellvane  -  Test\"");
  };
  bool a_gone = false, b_gone = false;
  counted_map* a = make(a_gone);
  a->show(nullptr, true, 0, 0, 0, 0);
  EXPECT_EQ(raises(), 0) << "a new window is shown on top anyway";
  a->show(nullptr, true, 0, 0, 0, 0);
  EXPECT_EQ(raises(), 1) << "the same object again";
  counted_map* b = make(b_gone);
  b->show(nullptr, true, 0, 0, 0, 0);
  EXPECT_EQ(raises(), 2) << "another object";
  a->unref();
  b->unref();

  kit::window* w = record_.map_window;
  const std::size_t shows = shows_.size();
  w->handle_redraw();
  w->handle_redraw(10, 10, 20, 20);
  record_.redraw(w);  // the kind's plain redraw handler
  EXPECT_EQ(shows_.size(), shows + 3);
  EXPECT_EQ(raises(), 2) << "redraws stay where they are";
}

TEST_F(MapWindow, AChangedPixelSizeMakesTheNextDisplayFull) {
  bool gone = false;
  counted_map* m = make(gone);
  m->show(nullptr, true, 0, 0, 0, 0);
  m->unref();
  m->show(nullptr, false, 1, 2, 3, 4);
  EXPECT_EQ(shows_.back()[0], 0u) << "same size: the display stays partial";

  record_.known_width = 200;  // the window had another width at its last display
  const std::size_t seen = backend_.transcript().size();
  m->show(nullptr, false, 1, 2, 3, 4);
  EXPECT_EQ(shows_.back()[0], 1u);
  EXPECT_EQ(record_.known_width, 300);
  const auto& t = backend_.transcript();
  EXPECT_NE(std::find(t.begin() + static_cast<std::ptrdiff_t>(seen), t.end(),
                      "window: init \"Cellvane  -  Test\" x 0..300 y from 0"),
            t.end());
}

TEST_F(MapWindow, RegionRedrawsAreClampedToThePixels) {
  bool gone = false;
  counted_map* m = make(gone);
  m->show(nullptr, true, 0, 0, 0, 0);
  m->unref();
  record_.map_window->handle_redraw(-5.5, 10.2, 320.0, 40.9);
  EXPECT_EQ(shows_.back(), (std::array<std::uint32_t, 5>{0, 0, 10, 299, 40}));
}

TEST_F(MapWindow, ReadOutIsDrawnOpaqueNearTheUpperRightCorner) {
  bool gone = false;
  counted_map* m = make(gone);
  m->show(nullptr, true, 0, 0, 0, 0);
  m->unref();
  record_.map_window->handle_coord(12.5, 40);
  const auto& ops = kit::scripted_backend::display_list(*record_.map_window);
  ASSERT_FALSE(ops.empty());
  const kit::draw_op& text = ops.back();
  EXPECT_EQ(text.what, kit::draw_op::kind::ctext);
  EXPECT_EQ(text.text, "12.5/40");
  EXPECT_EQ(text.mode, kit::text_mode::opaque);
  EXPECT_EQ(text.pts[0], (kit::point{240, 260}));
}

// A window the user closed waits for its deletion and may still be asked to redraw, read out or
// close while the record shows its object in another window: each handler then does nothing.
TEST_F(MapWindow, HandlersCalledForAnotherWindowLeaveTheRecordsWindowAlone) {
  struct handler {
    const char* what;
    std::function<void(Rfn_MapWindow<counted_map>&, kit::window&)> call;
  };
  const std::vector<handler> handlers = {
      {"redraw", [](Rfn_MapWindow<counted_map>& r, kit::window& old) { r.redraw(&old); }},
      {"region redraw", [](Rfn_MapWindow<counted_map>&, kit::window& old) { old.handle_redraw(0, 0, 10, 10); }},
      {"read-out", [](Rfn_MapWindow<counted_map>&, kit::window& old) { old.handle_coord(5, 5); }},
      {"close", [](Rfn_MapWindow<counted_map>&, kit::window& old) { old.handle_close(); }},
  };
  for (const handler& h : handlers) {
    bool gone = false;
    counted_map* m = make(gone);
    m->show(nullptr, true, 0, 0, 0, 0);
    m->unref();  // the record holds the only reference
    kit::window* present = record_.map_window;
    // The closed window, with the handlers the record installs on each of its windows.
    kit::window old(300, 300, "Cellvane  -  Test");
    old.set_redraw([this](kit::window* w, double x0, double y0, double x1, double y1) {
      record_.redraw_region(w, x0, y0, x1, y1);
    });
    old.set_coord_handler([this](kit::window* w, double x, double y) { record_.coord(w, x, y); });
    old.set_window_delete_handler([this](kit::window* w) { record_.close(w); });
    const std::size_t shows = shows_.size();
    const std::size_t drawn = kit::scripted_backend::display_list(*present).size();
    h.call(record_, old);
    EXPECT_EQ(shows_.size(), shows) << h.what;
    EXPECT_EQ(kit::scripted_backend::display_list(*present).size(), drawn) << h.what;
    EXPECT_EQ(record_.map_window, present) << h.what;
    EXPECT_TRUE(record_.displayed) << h.what;
    EXPECT_FALSE(gone) << h.what;
    release_map_windows();
    EXPECT_TRUE(gone) << h.what;
  }
}

TEST_F(MapWindow, AKindWithoutReadOutKeepsTheKitsCoordinateDisplayOff) {
  Rfn_MapWindow<counted_map> plain{"Cellvane  -  Plain", 0,
                                   {[&plain](kit::window* w, double x0, double y0, double x1, double y1) {
                                      plain.redraw_region(w, x0, y0, x1, y1);
                                    },
                                    [&plain](kit::window* w) { plain.close(w); },
                                    {}}};
  bool gone = false;
  counted_map* m = make(gone);
  m->record = &plain;
  m->show(nullptr, true, 0, 0, 0, 0);
  m->unref();
  EXPECT_FALSE(plain.map_window->show_coordinates());
  EXPECT_FALSE(plain.map_window->has_coord_handler());
  plain.map_window->handle_redraw(1, 2, 3, 4);
  EXPECT_EQ(shows_.back(), (std::array<std::uint32_t, 5>{0, 1, 2, 3, 4}));
  plain.map_window->handle_close();
  EXPECT_TRUE(gone);

  m = make(gone);
  m->show(nullptr, true, 0, 0, 0, 0);  // the fixture's kind has a read-out
  m->unref();
  EXPECT_TRUE(record_.map_window->show_coordinates());
  EXPECT_TRUE(record_.map_window->has_coord_handler());
}

TEST_F(MapWindow, TerrainAndClutterWindowsShowTheirMaps) {
  temp_dir dir;
  const std::string map = dir.file("t.map");
  ASSERT_TRUE(write_terrain_files(
      map, raster(30, 20, 1000, 2000, 25),
      [](std::uint32_t x, std::uint32_t y) { return static_cast<std::int16_t>(10 * x + y); },
      [](std::uint32_t x, std::uint32_t) { return x >= 15; }));

  auto* terrain = new Rfn_Terrain;
  ::testing::internal::CaptureStdout();
  terrain->load(map);
  ASSERT_TRUE(terrain->loaded());
  terrain->show_heightfield(nullptr);
  terrain->show_clutter(nullptr);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(has_line("window: new \"Cellvane  -  Terrain\" 300x300"));
  EXPECT_TRUE(has_line("window: new \"Cellvane  -  Clutter\" 300x300"));
  EXPECT_TRUE(has_line("window: flush \"Cellvane  -  Terrain\" 2 drawings (1 filled_rectangle, 1 pixrect)"));
  EXPECT_TRUE(has_line("window: flush \"Cellvane  -  Clutter\" 1 drawings (1 pixrect)"));

  // The maps outlive the terrain while their windows show them.
  Rfn_Heightfield* field = terrain->heightfield;
  EXPECT_EQ(field->refCount, 2);
  terrain->unref();
  EXPECT_EQ(field->refCount, 1);

  // Read-outs: the cell under the mouse, its centre and its value.
  kit::window* tw = terrain_map_window().map_window;
  tw->handle_coord(295, 5);  // column 29, row 0
  EXPECT_EQ(kit::scripted_backend::display_list(*tw).back().text, "  1725,2000,290  ");
  kit::window* cw = clutter_map_window().map_window;
  cw->handle_coord(150, 299);  // column 15, row 19
  EXPECT_EQ(kit::scripted_backend::display_list(*cw).back().text, "  1375,2475,1  ");

  // Another view: the legend spans the heights of the block on show (10 x + y over columns
  // 10..19, rows 5..14), and the read-out counts cells from the view's corner.
  field->set_view(10, 5, 19, 14);
  field->show(nullptr, true, 0, 0, 0, 0);
  EXPECT_EQ(field->legend.min, 105);
  EXPECT_DOUBLE_EQ(field->legend.items[1].value, 105 + 99.0 / 14);
  tw->handle_coord(295, 5);  // column 10 + 9, row 5 + 0
  EXPECT_EQ(kit::scripted_backend::display_list(*tw).back().text, "  1475,2125,195  ");

  // The kit's redraw runs the region handler: a partial display, without the white fill of a
  // full one; the plain handler, called by name, draws the whole window.
  tw->handle_redraw(-5.5, 10.2, 320.0, 40.9);
  EXPECT_EQ(backend_.transcript().back(), "window: flush \"Cellvane  -  Terrain\" 1 drawings (1 pixrect)");
  terrain_window_redraw(tw);
  EXPECT_EQ(backend_.transcript().back(),
            "window: flush \"Cellvane  -  Terrain\" 2 drawings (1 filled_rectangle, 1 pixrect)");

  tw->handle_close();
  cw->handle_close();
  EXPECT_EQ(terrain_map_window().shown, nullptr);
  EXPECT_EQ(clutter_map_window().shown, nullptr);
}

TEST_F(MapWindow, DrawExtentFillsTheHeightBoxAndOutlinesTheClutterBox) {
  temp_dir dir;
  const std::string map = dir.file("e.map");
  ASSERT_TRUE(write_terrain_files(map, raster(4, 4, 0, 0, 10), [](std::uint32_t, std::uint32_t) { return std::int16_t{0}; },
                                  clutter_layout_of(raster(3, 2, 0, 0, 10)), [](std::uint32_t, std::uint32_t) { return false; }));
  Rfn_Terrain t;
  ::testing::internal::CaptureStdout();
  t.load(map);
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(t.loaded());
  kit::window w(600, 600, "main");
  w.start_buffering();
  t.draw_extent(w);
  const auto& ops = kit::scripted_backend::display_list(w);
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].what, kit::draw_op::kind::box);
  EXPECT_EQ(ops[0].color, kit::grey1);
  EXPECT_EQ(ops[0].pts, (std::vector<kit::point>{{-5, -5}, {35, 35}}));
  EXPECT_EQ(ops[1].what, kit::draw_op::kind::rectangle);
  EXPECT_EQ(ops[1].color, kit::black);
  EXPECT_EQ(ops[1].pts, (std::vector<kit::point>{{-5, -5}, {25, 15}}));
}

TEST_F(MapWindow, AFlatBlockTakesTheOverflowColour) {
  temp_dir dir;
  height_file_layout hl;
  hl.rows = 3;
  hl.cols = 4;
  const std::string map = dir.file("flat.map");
  ASSERT_TRUE(write_height_file(map, hl, [](std::uint32_t, std::uint32_t) { return std::int16_t{42}; }));
  ::testing::internal::CaptureStdout();
  auto* field = new Rfn_Heightfield(map);
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(field->valid);
  field->show(nullptr, true, 0, 0, 0, 0);
  field->unref();  // the terrain window holds the field now
  const Rfn_Legend& legend = terrain_map_window().shown->legend;
  EXPECT_EQ(legend.min, 42);
  EXPECT_EQ(legend.index_of(42), legend.last);
}
