// The distribution windows on the scripted backend: the reference a window holds, the picture of
// each form, and closing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kit/scripted_backend.h"
#include "kit/window.h"
#include "maps/map_window.h"
#include "support/scripted_test.h"
#include "traffic/grid_distribution.h"
#include "traffic/poly_distribution.h"

namespace {

class DistributionWindows : public ScriptedTest {
 protected:
  void TearDown() override {
    release_map_windows();
    ScriptedTest::TearDown();
  }
  static kit::window* distribution_window() {
    kit::window* found = nullptr;
    for (kit::window* w : kit::all_windows())
      if (w->label() == "Cellvane  -  Distribution parameters" && w->is_displayed()) found = w;
    return found;
  }
};

TEST_F(DistributionWindows, TheWindowHoldsTheDistributionItShowsUntilClosed) {
  std::istringstream in("1 4 100 0 300 0 300 100 100 100 5");
  auto* d = new Rfn_RxPolyDistribution(in);
  ASSERT_TRUE(d->valid);
  testing::internal::CaptureStdout();
  d->display(nullptr, true, 0, 0, 0, 0);
  testing::internal::GetCapturedStdout();
  kit::window* w = distribution_window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(d->refCount, 2);
  EXPECT_FALSE(w->show_coordinates());
  // The distribution's own coordinates: x across the box's width, y from its bottom.
  EXPECT_EQ(w->xmin(), 100.0);
  EXPECT_EQ(w->xmax(), 300.0);
  EXPECT_EQ(w->ymin(), 0.0);
  // White background first, then each polygon filled and outlined in yellow.
  const auto& ops = kit::scripted_backend::display_list(*w);
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].what, kit::draw_op::kind::filled_rectangle);
  EXPECT_EQ(ops[0].color, kit::white);
  EXPECT_EQ(ops[1].what, kit::draw_op::kind::filled_polygon);
  EXPECT_EQ(ops[2].what, kit::draw_op::kind::polygon);
  EXPECT_EQ(ops[2].color, kit::yellow);

  // The controller lets go: the window keeps it alive; closing the window releases it.
  d->ref();
  d->unref();
  w->handle_close();
  EXPECT_EQ(d->refCount, 1);
  EXPECT_EQ(distribution_window(), nullptr);
  // Shown again: a new window with a new reference; a second distribution takes its place.
  d->display(nullptr, true, 0, 0, 0, 0);
  EXPECT_EQ(d->refCount, 2);
  std::istringstream in2("1 4 0 0 50 0 50 50 0 50 1");
  auto* other = new Rfn_RxPolyDistribution(in2);
  other->display(nullptr, true, 0, 0, 0, 0);
  EXPECT_EQ(d->refCount, 1);
  EXPECT_EQ(other->refCount, 2);
  EXPECT_EQ(distribution_window()->xmax(), 50.0);  // coordinates follow the shown distribution
  d->unref();
  other->unref();
}

TEST_F(DistributionWindows, GridWindowDrawsTheCountRasterInPixels) {
  std::istringstream in("ncols 2 nrows 2 xllcorner 0 yllcorner 0 cellsize 10 NODATA_value 0 0 150 1500 50");
  auto* d = new Rfn_RxGridDistribution(in);
  ASSERT_TRUE(d->valid);
  testing::internal::CaptureStdout();
  d->display(nullptr, true, 0, 0, 0, 0);
  testing::internal::GetCapturedStdout();
  kit::window* w = distribution_window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->xmin(), 0.0);
  EXPECT_EQ(w->xmax(), static_cast<double>(w->width()));
  const auto& ops = kit::scripted_backend::display_list(*w);
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].what, kit::draw_op::kind::filled_rectangle);
  EXPECT_EQ(ops[1].what, kit::draw_op::kind::pixrect);
  d->unref();
}

}  // namespace
