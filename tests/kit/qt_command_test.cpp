// The Qt backend where a running command meets the window system: windows resized, closed or
// clicked while the display is served, handlers that delete other windows, and the modal box
// that ends the command. Input is queued the way the window system queues it (asynchronously),
// so it reaches the widgets only when the backend handles events.
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/display.h"
#include "kit/panel.h"
#include "kit/qt_inspect.h"
#include "kit/window.h"
#include "support/qt_user.h"

namespace kit {
namespace {

class QtCommand : public QtBackendTest {
 protected:
  // A stretch of a command: it computes and lets the display catch up, reading no input.
  static void compute_and_serve() {
    std::this_thread::sleep_for(std::chrono::milliseconds(45));
    serve_display();
  }
  // Stretches of a command until the window system's resize of w has reached its drawing area.
  static void compute_until_resized(const window& w, QSize size) {
    for (int i = 0; i < 40 && qt::drawing_area(w)->size() != size; ++i) compute_and_serve();
    ASSERT_EQ(qt::drawing_area(w)->size(), size);
  }
  // Lets the program read events once without waiting (the main loop or a stop prompt).
  static void read_input(window& w) {
    point p;
    w.get_mouse(p);
  }

  // The stores follow the drawing area and the world x range is kept.
  static void expect_store_follows_area(const window& w, double x0, double x1, const std::string& what) {
    const QSize area = qt::drawing_area(w)->size();
    EXPECT_EQ(qt::shown_image(w)->size(), area) << what;
    EXPECT_EQ(w.width(), area.width()) << what;
    EXPECT_EQ(w.height(), area.height()) << what;
    EXPECT_DOUBLE_EQ(w.scale(), area.width() / (x1 - x0)) << what;
    EXPECT_DOUBLE_EQ(w.xmin(), x0) << what;
    EXPECT_DOUBLE_EQ(w.xmax(), x1) << what;
  }
};

// Windows closed earlier wait for their deletion; the first redraw after a command, for a window
// resized during it, deletes them (as a map window's show does), and with them windows resized
// during the command after it. What is still to be looked at must be re-checked, whichever
// order the toolkit keeps its windows in.
TEST_F(QtCommand, ARedrawAfterACommandMayDeleteOtherWindows) {
  window resized(100, 100, "Resized");
  std::vector<std::unique_ptr<window>> others;
  for (int i = 0; i < 12; ++i) {
    others.push_back(std::make_unique<window>(50, 50, "Other " + std::to_string(i)));
    others.back()->display(place_min, place_min);
  }
  int redraws = 0;
  bool deleting = false;  // from the command on
  resized.set_redraw([&](window*) {
    ++redraws;
    if (deleting) others.clear();
  });
  resized.display(place_min, place_min);
  read_input(resized);
  for (size_t i = 0; i < others.size(); i += 2) others[i]->close();  // closed, waiting for deletion
  redraws = 0;
  deleting = true;

  queue_resize(resized, QSize(200, 150));
  for (size_t i = 1; i < others.size(); i += 2) queue_resize(*others[i], QSize(70, 60));
  compute_until_resized(*others.back(), QSize(70, 60));
  EXPECT_EQ(redraws, 0);

  answer_first_button_when_modal();
  resized.acknowledge("No assignment with all base stations possible.");
  EXPECT_EQ(redraws, 1);
  EXPECT_TRUE(others.empty());
  expect_store_follows_area(resized, 0, 100, "resized");
}

// After any sequence of resizes, during a command or in the main loop, the store and the world
// scale follow the drawing area's last size: an older size still pending from a command never
// comes back.
TEST_F(QtCommand, StoresFollowTheLastSizeWhereverTheResizesWereHandled) {
  struct step {
    QSize size;
    bool during_command;  // handled while the display is served, else by the main loop
  };
  struct sequence {
    const char* what;
    std::vector<step> steps;
  };
  const std::vector<sequence> sequences = {
      {"command then loop", {{{200, 150}, true}, {{300, 220}, false}}},
      {"loop then command", {{{300, 220}, false}, {{200, 150}, true}}},
      {"two in one command", {{{200, 150}, true}, {{260, 120}, true}}},
      {"command, loop, command", {{{200, 150}, true}, {{300, 220}, false}, {{140, 90}, true}}},
      {"back to the first size", {{{200, 150}, true}, {{100, 100}, false}}},
  };
  for (const sequence& s : sequences) {
    window w(100, 100, s.what);
    w.init(0, 10, 0);
    int redraws = 0;
    w.set_redraw([&](window*) { ++redraws; });
    w.display(place_min, place_min);
    read_input(w);
    for (const step& st : s.steps) {
      queue_resize(w, st.size);
      if (st.during_command) {
        compute_until_resized(w, st.size);
      } else {
        read_input(w);
      }
    }
    read_input(w);  // the command has ended
    EXPECT_EQ(qt::drawing_area(w)->size(), s.steps.back().size) << s.what;
    expect_store_follows_area(w, 0, 10, s.what);
    EXPECT_GE(redraws, 1) << s.what;
    // Nothing is pending any more: handling events again redraws nothing.
    const int settled = redraws;
    read_input(w);
    EXPECT_EQ(redraws, settled) << s.what;
  }
}

// Until the store follows a resize made during a command, the uncovered part of the drawing area
// shows the window's background colour, not its drawing colour.
TEST_F(QtCommand, AreaBeyondTheStoreShowsTheBackgroundColourUntilTheRedraw) {
  window w(100, 100, "Busy");
  w.set_bg_color(yellow);
  w.set_fg_color(red);
  w.init(0, 100, 0, 0, true);
  w.display(place_min, place_min);
  read_input(w);
  w.draw_filled_rectangle(0, 0, 100, 100, blue);
  queue_resize(w, QSize(200, 150));
  compute_until_resized(w, QSize(200, 150));
  ASSERT_EQ(w.width(), 100);  // the store has not followed yet
  const QImage shown = qt::drawing_area(w)->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(200, 150));
  const auto rgb = [&](int x, int y) { return shown.pixel(x, y) & 0xffffffu; };
  const auto palette = [](color c) {
    int r = 0, g = 0, b = 0;
    c.get_rgb(r, g, b);
    return unsigned(r << 16 | g << 8 | b);
  };
  EXPECT_EQ(rgb(50, 80), palette(blue));  // the old picture, kept
  for (const QPoint beyond : {QPoint(150, 20), QPoint(20, 130), QPoint(199, 149)})
    EXPECT_EQ(rgb(beyond.x(), beyond.y()), palette(yellow)) << beyond.x() << "," << beyond.y();
}

// A close box used while a command computes is carried out once the command has ended, also when
// the command ends with a message box, a question or a dialog; one used while such a box is open
// is ignored, as the box blocks the windows behind it.
TEST_F(QtCommand, CloseBoxUsedDuringACommandIsCarriedOutAfterItsClosingBox) {
  struct ending {
    const char* what;
    std::function<void(window&)> open;  // opens the modal box that ends the command
  };
  const std::vector<ending> endings = {
      {"message", [](window& main) { main.acknowledge("No assignment with all base stations possible."); }},
      {"question", [](window& main) { main.confirm("Do you want to stop the search?"); }},
      {"dialog",
       [](window& main) {
         panel p;
         p.text_item("Parameters");
         p.fbutton("Ok", 0);
         p.open(main);
       }},
  };
  for (const ending& end : endings) {
    window main(200, 100, "Main");
    auto map = std::make_unique<window>(100, 100, "Map");
    int closes = 0;
    map->set_window_delete_handler([&](window* w) {
      ++closes;
      w->close();
    });
    main.display(place_min, place_min);
    map->display(place_max, place_min);
    read_input(main);

    queue_close(*map);
    compute_and_serve();
    EXPECT_EQ(closes, 0) << end.what;  // not inside the command
    answer_first_button_when_modal();
    end.open(main);
    int val = 0;
    double x = 0, y = 0;
    EXPECT_EQ(map->get_event(val, x, y), close_event) << end.what;
    EXPECT_EQ(closes, 0) << end.what;  // the main loop carries it out, not the box

    // Used while the box is open: ignored.
    when_modal([&](QWidget* box) {
      queue_close(*map);
      QCoreApplication::processEvents();
      box->findChildren<QPushButton*>().front()->click();
    });
    end.open(main);
    EXPECT_EQ(map->get_event(val, x, y), no_event) << end.what;
  }
}

}  // namespace
}  // namespace kit
