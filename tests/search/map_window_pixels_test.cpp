// The map windows of every kind (terrain heights, building clutter, path-loss coverage) on the
// product's Qt backend (offscreen): a region redraw repaints the map inside the rectangle it is
// given and leaves every other pixel as it was. The suite of the one Qt test program that links
// the coverage map's layer.
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "kit/color.h"
#include "kit/qt_inspect.h"
#include "kit/window.h"
#include "support/qt_map_windows.h"

namespace {

using MapWindowPixels = QtMapWindowsTest;

TEST_F(MapWindowPixels, ARegionRedrawRepaintsTheMapInsideTheRectangleOnly) {
  // A wide, low rectangle off the window's centre (world = pixels, y upwards): columns 40..209,
  // rows 120..180 once truncated. Swapped x and y would cover columns 120..180, rows 40..209.
  const double x0 = 40.7, y0 = 120.2, x1 = 209.9, y1 = 180.5;
  const int px0 = 40, py0 = 120, px1 = 209, py1 = 180;
  // White: no legend class, below-range or overflow colour is white, so no map pixel is.
  const QRgb marker = 0xffffffu;
  for (const map_kind& c : every_map_kind) {
    SCOPED_TRACE(c.kind);
    kit::window* w = c.show(folder_);
    ASSERT_NE(w, nullptr);
    const QImage* shown = kit::qt::shown_image(*w);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->width(), w->width());
    ASSERT_EQ(shown->height(), w->height());
    ASSERT_GT(w->width(), px1);
    ASSERT_GT(w->height(), py1);
    const QImage map = shown->copy();  // the whole map, as its full display drew it

    // The marker over the whole picture, drawn straight onto the window, not by the map.
    w->draw_filled_rectangle(w->xmin(), w->ymin(), w->xmax(), w->ymax(), kit::white);
    w->handle_redraw(x0, y0, x1, y1);

    int repainted = 0, wrong = 0;
    for (int row = 0; row < shown->height(); ++row) {
      const int py = shown->height() - 1 - row;  // pixel rows counted from the bottom
      for (int px = 0; px < shown->width(); ++px) {
        const QRgb was = map.pixel(px, row) & 0xffffffu, now = shown->pixel(px, row) & 0xffffffu;
        ASSERT_NE(was, marker) << "the map itself is drawn in the marker colour at " << px << "," << py;
        const bool inside = px >= px0 && px <= px1 && py >= py0 && py <= py1;
        if (now == (inside ? was : marker)) {
          repainted += inside ? 1 : 0;
        } else if (++wrong <= 5) {
          ADD_FAILURE() << "pixel " << px << "," << py << (inside ? " inside" : " outside") << " shows " << std::hex
                        << now << ", map " << was;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(repainted, (px1 - px0 + 1) * (py1 - py0 + 1));
    release_map_windows();
  }
}

}  // namespace
