// A long command on the product's Qt backend (offscreen) with the map windows around it, as a
// user meets them: map windows closed before it waiting for their deletion, another map window
// resized while it computes, progress texts, a click in the main window and the message box that
// ends it. Input is queued the way the window system queues it, so it reaches the program only
// when the program reads events.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <string>
#include <thread>

#include "kit/display.h"
#include "kit/qt_inspect.h"
#include "kit/window.h"
#include "support/qt_map_windows.h"

namespace {

class CommandMeetsWindows : public QtMapWindowsTest {
 protected:
  // The user uses the window's close box; the main loop carries it out.
  static void close_by_user(kit::window& w) {
    queue_close(w);
    kit::window* from = nullptr;
    int val = 0;
    double x = 0, y = 0;
    ASSERT_EQ(kit::read_event(from, val, x, y), kit::close_event);
  }
};

TEST_F(CommandMeetsWindows, ClosedAndResizedMapWindowsPressesTextsAndTheClosingMessage) {
  kit::window main(400, 200, "Main");
  main.display(kit::place_min, kit::place_min);
  main.open_status_window();
  kit::window* terrain = show_terrain_map(folder_);
  ASSERT_NE(terrain, nullptr);
  // Two map windows closed by the user: hidden, deleted at the next show of any map window.
  kit::window* clutter = show_clutter_map(folder_);
  kit::window* coverage = show_coverage_map(folder_);
  ASSERT_NE(clutter, nullptr);
  ASSERT_NE(coverage, nullptr);
  close_by_user(*clutter);
  close_by_user(*coverage);
  ASSERT_EQ(clutter_map_window().map_window, nullptr);
  ASSERT_EQ(coverage_map_window().map_window, nullptr);
  ASSERT_EQ(kit::all_windows().size(), 4u);  // the closed ones still exist

  // The command: progress texts while it computes; meanwhile the user drags the terrain window
  // bigger and clicks in the main window.
  const QSize dragged(420, 330);
  for (int i = 1; i <= 8; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    main.set_status_string(" Computing pathloss: " + std::to_string(i) + " of 8 done.");
    if (i == 2) queue_resize(*terrain, dragged);
    if (i == 4) queue_click(main, QPointF(30, 60));
    kit::serve_display();
  }
  // The command goes on until the window system's resize has reached the terrain window.
  for (int i = 0; i < 40 && kit::qt::drawing_area(*terrain)->size() != dragged; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(45));
    kit::serve_display();
  }
  ASSERT_EQ(kit::qt::drawing_area(*terrain)->size(), dragged);
  // Nothing of the input or the resize's redraw ran inside the command.
  EXPECT_EQ(terrain->width(), 300);
  EXPECT_EQ(kit::all_windows().size(), 4u);
  answer_first_button_when_modal();
  main.acknowledge("No assignment with all base stations possible.");

  // The terrain window's redraw deleted the closed windows; the terrain window is still there.
  ASSERT_EQ(terrain_map_window().map_window, terrain);
  EXPECT_EQ(kit::all_windows().size(), 2u);
  // Its store has the drawing area's size and holds the whole map drawn anew at that size.
  EXPECT_EQ(kit::qt::drawing_area(*terrain)->size(), dragged);
  const QImage* shown = kit::qt::shown_image(*terrain);
  ASSERT_EQ(shown->size(), dragged);
  EXPECT_EQ(terrain->width(), dragged.width());
  EXPECT_DOUBLE_EQ(terrain->xmax(), dragged.width());
  const QImage after_command = shown->copy();
  terrain->handle_redraw();
  EXPECT_TRUE(after_command == *shown) << "the picture after the command is not the whole map at the new size";
  // The press is taken once, after the command.
  kit::window* from = nullptr;
  int val = 0;
  double x = 0, y = 0;
  EXPECT_EQ(kit::read_event(from, val, x, y), kit::button_press_event);
  EXPECT_EQ(from, &main);
  EXPECT_EQ(val, kit::mouse_left);
  kit::point p;
  EXPECT_EQ(main.get_mouse(p), kit::NO_BUTTON);
  EXPECT_EQ(main.status_text(), " Computing pathloss: 8 of 8 done.");
}

}  // namespace
