// The Qt backend where a running command meets the window system: windows resized, closed or
// clicked while the display is served, handlers that delete other windows, and the modal box
// that ends the command. Input is queued the way the window system queues it (asynchronously),
// so it reaches the widgets only when the backend handles events.
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/display.h"
#include "kit/menu.h"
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
  // Lets the window system's resize of w reach its drawing area outside a command.
  static void handle_until_resized(const window& w, QSize size) {
    for (int i = 0; i < 40 && qt::drawing_area(w)->size() != size; ++i) QCoreApplication::processEvents();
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
// comes back. The same for a window with a menu bar (the main window), whose frame is taller than
// its drawing area.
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
  for (const bool with_menu_bar : {false, true}) {
    for (const sequence& s : sequences) {
      SCOPED_TRACE(with_menu_bar ? "with a menu bar" : "without a menu bar");
      window w(100, 100, s.what);
      if (with_menu_bar) {
        w.button("Exit", [](int) {});
        w.make_menu_bar();
      }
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

// A close box and a click used while a command computes are carried out once the command has
// ended, also when the command ends with a message box, a question or a dialog, and whether or
// not the command let the display catch up meanwhile (a short command, or one without a status
// line, never does). A close box used while such a box is open is ignored, as the box blocks
// the windows behind it.
TEST_F(QtCommand, InputUsedDuringACommandIsTakenAfterItsClosingBox) {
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
  for (const bool served : {true, false}) {
    for (const ending& end : endings) {
      SCOPED_TRACE(std::string(end.what) + (served ? ", display served" : ", display never served"));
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
      queue_click(main, QPointF(20, 30));
      if (served) {
        compute_and_serve();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(45));
      }
      EXPECT_EQ(closes, 0);  // not inside the command
      answer_first_button_when_modal();
      end.open(main);
      int val = 0;
      double x = 0, y = 0;
      EXPECT_EQ(map->get_event(val, x, y), close_event);
      EXPECT_EQ(closes, 0);  // the main loop carries it out, not the box
      point at;
      EXPECT_EQ(main.get_mouse(at), mouse_left);
      EXPECT_NEAR(at.x, 20.0, 1.0);
      EXPECT_NEAR(at.y, 70.0, 1.0);

      // Used while the box is open: ignored.
      when_modal([&](QWidget* box) {
        queue_close(*map);
        QCoreApplication::processEvents();
        box->findChildren<QPushButton*>().front()->click();
      });
      end.open(main);
      EXPECT_EQ(map->get_event(val, x, y), no_event);
    }
  }
}

// A menu pick made on the greyed menu bar while a command computes runs once the bar is enabled
// again, after the message box that ends the command if there is one, and only once: whether the
// command let the display catch up, never did, or polled for a stop click (and so handled the
// presses while the bar was greyed). Only the first left press on an entry waits: later presses
// made meanwhile are dropped, as the box the first pick opens would block them on an enabled bar.
// A sub-menu's title pressed first opens its menu then. Nothing of a pick is left for a later
// command.
TEST_F(QtCommand, AMenuPickOnTheGreyedBarRunsOnceAfterTheCommand) {
  enum class meanwhile { served, not_served, polled };
  const std::vector<std::pair<meanwhile, const char*>> stretches = {
      {meanwhile::served, "display served"},
      {meanwhile::not_served, "display never served"},
      {meanwhile::polled, "stop clicks polled"},
  };
  struct press {
    const char* label;
    Qt::MouseButton button;
    double dx;  // from the entry's middle: apart from the press before, so that it is no double click
  };
  constexpr Qt::MouseButton left = Qt::LeftButton;
  struct command {
    const char* what;
    std::vector<press> presses;  // on the greyed bar, while the command computes
    int abouts;                  // runs of About after the command
    bool file_opens;             // the File menu opens after it
  };
  // One after the other, in one window.
  const std::vector<command> commands = {
      {"a right press, then About", {{"About", Qt::RightButton, 0.0}, {"About", left, 0.0}}, 1, false},
      {"About three times", {{"About", left, -12.0}, {"About", left, 0.0}, {"About", left, 12.0}}, 1, false},
      {"About, then File", {{"About", left, -12.0}, {"File", left, 0.0}}, 1, false},
      {"nothing after About", {}, 0, false},
      {"File, then About", {{"File", left, 12.0}, {"About", left, 0.0}}, 0, true},
      {"nothing after File", {}, 0, false},
  };
  for (const bool with_box : {true, false}) {
    for (const auto& [stretch, what] : stretches) {
      SCOPED_TRACE(std::string(what) + (with_box ? ", ends with a message box" : ", ends with its status line"));
      window main(300, 200, "Main");
      menu file;
      int abouts = 0;
      file.button("About", [&](int) { ++abouts; });
      main.button("File", file);
      main.button("About", [&](int) { ++abouts; });
      main.set_window_delete_handler([](window*) {});
      main.make_menu_bar();
      main.display(place_min, place_min);
      read_input(main);
      QMenu* popup = qt::top_widget(main)->findChild<QMenuBar*>()->actions().front()->menu();

      for (const command& cmd : commands) {
        SCOPED_TRACE(cmd.what);
        abouts = 0;
        main.disable_panel(true);  // the command begins
        for (const press& pr : cmd.presses) queue_menu_click(main, pr.label, pr.button, pr.dx);
        std::this_thread::sleep_for(std::chrono::milliseconds(45));
        if (stretch == meanwhile::served) serve_display();
        if (stretch == meanwhile::polled) read_input(main);
        if (with_box) {
          int abouts_in_box = -1;
          when_modal([&](QWidget* box) {
            QCoreApplication::processEvents();
            abouts_in_box = abouts;
            box->findChildren<QPushButton*>().front()->click();
          });
          main.acknowledge("No assignment with all base stations possible.");
          EXPECT_EQ(abouts_in_box, 0);
        }
        main.enable_panel();  // the command has ended
        EXPECT_EQ(abouts, 0);

        for (int i = 0; i < 40 && !popup->isVisible(); ++i) QCoreApplication::processEvents();
        EXPECT_EQ(popup->isVisible(), cmd.file_opens);
        popup->close();
        queue_close(main);  // read after the picks: the main loop never waits for ever
        std::vector<int> kinds;
        window* from = nullptr;
        int val = 0;
        double x = 0, y = 0;
        do {
          kinds.push_back(read_event(from, val, x, y));
        } while (kinds.back() != close_event && kinds.size() < 8);
        std::vector<int> expected(size_t(cmd.abouts), action_event);
        expected.push_back(close_event);
        EXPECT_EQ(kinds, expected);
        EXPECT_EQ(abouts, cmd.abouts);
      }
    }
  }
}

// A redraw handler may delete the window a message box, a question or a dialog is opened over:
// while the box is open (another window resized meanwhile), or in the pass that takes the input
// of a command just before the box opens (another window resized during the command). The box
// opens or stays all the same until it is answered, and a dialog writes its fields back as always.
TEST_F(QtCommand, ABoxOutlivesTheWindowItWasOpenedOver) {
  struct box_kind {
    const char* what;
    std::function<int(window&)> open;  // returns what the box answered
  };
  int count = 7;
  const std::vector<box_kind> kinds = {
      {"message", [](window& w) { w.acknowledge("No assignment available."); return 0; }},
      {"question", [](window& w) { return w.confirm("Do you want to stop the search?") ? 1 : 0; }},
      {"dialog",
       [&count](window& w) {
         panel p("Heights");
         p.int_item("Count: ", count);
         p.fbutton("Ok", 5);
         return p.open(w);
       }},
  };
  const std::vector<int> answers = {0, 1, 5};
  for (const bool while_open : {true, false}) {
    for (size_t k = 0; k < kinds.size(); ++k) {
      const box_kind& kind = kinds[k];
      SCOPED_TRACE(std::string(kind.what) + (while_open ? ", deleted while open" : ", deleted before it opens"));
      count = 7;
      auto parent = std::make_unique<window>(200, 100, "Main");
      window* const opened_over = parent.get();
      window other(100, 100, "Terrain");
      bool deleting = false;
      other.set_redraw([&](window*) {
        if (deleting) parent.reset();
      });
      parent->display(place_min, place_min);
      other.display(place_max, place_min);
      read_input(other);
      if (!while_open) {
        deleting = true;
        queue_resize(other, QSize(160, 120));
        compute_until_resized(other, QSize(160, 120));
        ASSERT_NE(parent, nullptr);  // not inside the command
      }
      bool box_answered_alone = false;
      when_modal([&](QWidget* box) {
        if (while_open) {
          deleting = true;
          queue_resize(other, QSize(160, 120));
          handle_until_resized(other, QSize(160, 120));
        }
        box_answered_alone = parent == nullptr && box->isVisible() && QApplication::activeModalWidget() == box;
        if (auto* field = box->findChild<QLineEdit*>("Count: ")) field->setText("42");
        box->findChildren<QPushButton*>().front()->click();
      });
      EXPECT_EQ(kind.open(*opened_over), answers[k]);
      EXPECT_TRUE(box_answered_alone);
      EXPECT_EQ(count, kind.what == std::string("dialog") ? 42 : 7);
    }
  }
}

// The polls handle events, and so does enabling a greyed bar (the presses made on it come first):
// a redraw handler run in that pass may delete the window called. The call then reports no press
// and touches nothing of it.
TEST_F(QtCommand, ACallWhoseWindowIsDeletedInItsOwnPassTouchesNothingOfIt) {
  struct poll {
    const char* what;
    std::function<int(window&)> call;
    int nothing;
  };
  const std::vector<poll> polls = {
      {"get_mouse", [](window& w) { point p; return w.get_mouse(p); }, NO_BUTTON},
      {"read_mouse", [](window& w) { point p; return w.read_mouse(p); }, NO_BUTTON},
      {"get_event",
       [](window& w) {
         int val = 0;
         double x = 0, y = 0;
         return w.get_event(val, x, y);
       },
       no_event},
      {"enable_panel",
       [](window& w) {
         w.disable_panel(true);
         w.enable_panel();
         return NO_BUTTON;
       },
       NO_BUTTON},
  };
  for (const poll& pl : polls) {
    auto polled = std::make_unique<window>(200, 100, "Main");
    window other(100, 100, "Terrain");
    bool deleting = false;  // once the poll begins
    other.set_redraw([&](window*) {
      if (deleting) polled.reset();
    });
    polled->display(place_min, place_min);
    other.display(place_max, place_min);
    read_input(other);
    deleting = true;
    queue_resize(other, QSize(160, 120));
    queue_click(other, QPointF(20, 20));  // input of another window waits in the queue
    std::vector<int> results;
    for (int i = 0; i < 40 && polled; ++i) results.push_back(pl.call(*polled));
    EXPECT_EQ(polled, nullptr) << pl.what;
    for (const int r : results) EXPECT_EQ(r, pl.nothing) << pl.what;
  }
}

// A message box shown from a dialog's callback (the file dialog's directory callback reports a
// directory it cannot list) opens while keys typed into that dialog are still on their way. The
// keys reach the field before the box opens, whether or not the callback let the display catch
// up, and none is lost; the callback never runs inside itself: it runs again once it has
// returned, with the field's newest text.
TEST_F(QtCommand, ABoxFromADialogsCallbackRunsNoCallbackInsideIt) {
  struct situation {
    const char* what;
    bool served;               // the callback lets the display catch up before its box
    const char* shown_at_box;  // the field when the box opens
    std::vector<std::string> calls;
  };
  const std::vector<situation> situations = {
      {"display not served", false, "abc", {"a", "abc"}},
      {"display served", true, "abc", {"a", "abc"}},
  };
  for (const situation& sit : situations) {
    window main(200, 100, "Main");
    main.display(place_min, place_min);
    read_input(main);
    std::string directory;
    panel p("Load Terrain");
    QWidget* dialog = nullptr;
    QString shown_at_box;
    std::vector<std::string> calls;
    int depth = 0, deepest = 0;
    p.string_item("Directory: ", directory, {}, 5, [&](const std::string& text) {
      deepest = std::max(deepest, ++depth);
      calls.push_back(text);
      if (calls.size() == 1) {
        if (sit.served) compute_and_serve();
        when_modal(
            [&](QWidget* box) {
              shown_at_box = dialog->findChild<QComboBox*>("Directory: ")->currentText();
              QCoreApplication::processEvents();  // what is still on its way arrives now
              box->findChildren<QPushButton*>().front()->click();
            },
            dialog);
        main.acknowledge("Specified directory is not accessible.");
        when_modal([](QWidget* d) { press_button(d, "Ok"); }, nullptr);
      }
      --depth;
    });
    p.fbutton("Ok", 0);
    when_modal([&](QWidget* d) {
      dialog = d;
      d->findChild<QComboBox*>("Directory: ")->lineEdit()->setFocus();
      for (const char c : std::string("abc")) {
        const QString text(QChar::fromLatin1(c));
        const int key = Qt::Key_A + (c - 'a');
        using async = QWindowSystemInterface::AsynchronousDelivery;
        QWindowSystemInterface::handleKeyEvent<async>(d->windowHandle(), QEvent::KeyPress, key, Qt::NoModifier, text);
        QWindowSystemInterface::handleKeyEvent<async>(d->windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier,
                                                      text);
      }
    });
    EXPECT_EQ(p.open(main), 0) << sit.what;
    EXPECT_EQ(deepest, 1) << sit.what;
    EXPECT_EQ(shown_at_box.toStdString(), sit.shown_at_box) << sit.what;
    EXPECT_EQ(calls, sit.calls) << sit.what;
    EXPECT_EQ(directory, calls.back()) << sit.what;
  }
}

// Keys typed into a list field while its callback shows a message box (the file dialog's directory
// callback reporting a directory it cannot list) may bring the list's completion: its proposal is
// selected when the callback runs again afterwards, with the typed text, and replaces the list.
// The proposal stays selected, with the cursor where the user typed, so the next key replaces it
// and completes anew; Return accepts the proposal shown.
TEST_F(QtCommand, AListReplacedAfterABoxKeepsTheProposedCompletionSelected) {
  window main(200, 100, "Main");
  main.display(place_min, place_min);
  read_input(main);
  std::string directory;
  panel p("Load Terrain");
  std::vector<std::string> calls;
  int dir_item = -1;
  dir_item = p.string_item("Directory: ", directory, {"/", "/data/"}, 5, [&](const std::string& text) {
    calls.push_back(text);
    p.set_menu(dir_item, {"/", "/data/"}, 5);
    if (calls.size() == 1) {
      answer_first_button_when_modal();
      main.acknowledge("Specified directory is not accessible.");
    }
  });
  p.fbutton("Ok", 0);
  QString selected_after;
  int cursor_after = -1;
  when_modal([&](QWidget* d) {
    make_active(d);
    QLineEdit* edit = d->findChild<QComboBox*>("Directory: ")->lineEdit();
    edit->setFocus();
    for (const keystroke& k : typed("/d")) {
      using async = QWindowSystemInterface::AsynchronousDelivery;
      QWindowSystemInterface::handleKeyEvent<async>(d->windowHandle(), QEvent::KeyPress, k.key, k.modifiers, k.text);
      QWindowSystemInterface::handleKeyEvent<async>(d->windowHandle(), QEvent::KeyRelease, k.key, k.modifiers, k.text);
    }
    // Once the box is answered and the callback has run again, back in the dialog: the next key
    // and Return.
    when_ready([&, d] { return calls.size() >= 2 && QApplication::activeModalWidget() == d; }, [&, d, edit] {
      selected_after = edit->selectedText();
      cursor_after = edit->cursorPosition();
      make_active(d);  // as the window manager gives the activation back after the box
      press_keys(d, typed("a"));
      press_keys(d, {{Qt::Key_Return}});
      if (d->isVisible()) d->close();
    }, "the dialog back after the box, its callback run again with the typed text");
  });
  EXPECT_EQ(p.open(main), 0);
  // "/"; "/d" after the box; "/da"; its completion "/data/" on Return.
  EXPECT_EQ(calls, (std::vector<std::string>{"/", "/d", "/da", "/data/"}));
  EXPECT_EQ(selected_after.toStdString(), "ata/");
  EXPECT_EQ(cursor_after, 2);
  EXPECT_EQ(directory, "/data/");
}

}  // namespace
}  // namespace kit
