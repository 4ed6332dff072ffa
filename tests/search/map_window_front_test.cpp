// A map window of every kind (terrain heights, building clutter, path-loss coverage) on the
// product's Qt backend (offscreen): drawn again while the main window is in front, it comes to
// the front where the user left it, also from the task bar when minimised; a resize of it
// redraws it where it is, behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <string>

#include "kit/qt_inspect.h"
#include "kit/window.h"
#include "support/qt_map_windows.h"

namespace {

using MapWindowFront = QtMapWindowsTest;

// Makes the window the active one, as a click into it does.
void activate(const kit::window& w) {
  QWidget* top = kit::qt::top_widget(w);
  top->activateWindow();
  for (int i = 0; i < 100 && QApplication::activeWindow() != top; ++i) QCoreApplication::processEvents();
}

QWidget* active_after_events() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  return QApplication::activeWindow();
}

TEST_F(MapWindowFront, ADrawnMapWindowComesToTheFrontWhereItIs) {
  for (const map_kind& c : every_map_kind) {
    SCOPED_TRACE(c.kind);
    kit::window main(400, 300, "Main");
    main.display(kit::place_min, kit::place_min);
    kit::window* map = c.show(folder_);
    ASSERT_NE(map, nullptr);
    QWidget* map_top = kit::qt::top_widget(*map);
    map_top->move(map_top->pos() + QPoint(-30, 20));  // where the user left it
    const QPoint left_at = map_top->pos();

    activate(main);
    ASSERT_EQ(QApplication::activeWindow(), kit::qt::top_widget(main));
    queue_resize(*map, QSize(260, 240));
    EXPECT_EQ(active_after_events(), kit::qt::top_widget(main)) << "a resize redraws it behind";
    EXPECT_EQ(kit::qt::shown_image(*map)->size(), QSize(260, 240));  // redrawn at its new size

    ASSERT_EQ(c.show(folder_), map);
    EXPECT_EQ(active_after_events(), map_top);
    EXPECT_EQ(map_top->pos(), left_at);

    // Minimised by the user: drawn again, it is shown again.
    map_top->showMinimized();
    ASSERT_EQ(c.show(folder_), map);
    active_after_events();
    EXPECT_FALSE(map_top->isMinimized());
    EXPECT_TRUE(map_top->isVisible());

    // Hidden (closed), a window is not brought back by a raise.
    map->close();
    map->raise();
    active_after_events();
    EXPECT_FALSE(map_top->isVisible());
    release_map_windows();
  }
}

}  // namespace
