// The map windows of every kind (terrain heights, building clutter, path-loss coverage) on the
// scripted backend: where each draws the read-out of the map under the mouse.
#include <gtest/gtest.h>
#include <string>

#include "kit/point.h"
#include "kit/scripted_backend.h"
#include "kit/window.h"
#include "maps/map_window.h"
#include "support/map_kinds.h"
#include "support/scripted_test.h"

namespace {

using MapWindows = MapWindowsOn<ScriptedTest>;

TEST_F(MapWindows, EachKindDrawsItsReadOutAtItsPlace) {
  // Windows of 300 by 300 pixels: the terrain and the clutter centre their read-out 100 pixels
  // left of the right edge, the shorter coverage read-out 50; all 40 pixels below the top.
  const struct {
    const char* kind;
    map_kind_show show;
    double x, y;  // the mouse
    const char* text;
    kit::point centre;
  } cases[] = {
      {"terrain", show_terrain_map, 295, 5, "  1725,2000,290  ", {200, 260}},  // column 29, row 0
      {"clutter", show_clutter_map, 150, 299, "  1375,2475,1  ", {200, 260}},   // column 15, row 19
      {"coverage", show_coverage_map, 43, 61, "   70.5 dB  ", {250, 260}},      // column 1, row 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    kit::window* w = c.show(folder_);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->width(), 300);
    ASSERT_EQ(w->height(), 300);
    w->handle_coord(c.x, c.y);
    const auto& ops = kit::scripted_backend::display_list(*w);
    ASSERT_FALSE(ops.empty());
    const kit::draw_op& text = ops.back();
    EXPECT_EQ(text.what, kit::draw_op::kind::ctext);
    EXPECT_EQ(text.text, c.text);
    EXPECT_EQ(text.mode, kit::text_mode::opaque);
    ASSERT_EQ(text.pts.size(), 1u);
    EXPECT_EQ(text.pts[0].x, c.centre.x);
    EXPECT_EQ(text.pts[0].y, c.centre.y);
  }
}

}  // namespace
