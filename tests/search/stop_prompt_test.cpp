// The stop prompt on the product's Qt backend (offscreen): only presses in the main window made
// after the command started raise "Do you want to stop the search?"; presses pending at the start
// are forgotten, a pending close of the window survives, presses in other windows are ignored.
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/backend.h"
#include "kit/qt_backend.h"
#include "kit/qt_inspect.h"
#include "kit/services.h"
#include "kit/window.h"
#include "search/run_commands.h"

namespace {

// Asks its questions on the main window, as the controller does.
class WindowServices final : public kit::services {
 public:
  // Keeps a reference to the main window, so the window must outlive these services; the fixture
  // restores the previous services before it releases the windows.
  explicit WindowServices(kit::window& w) : w_(w) {}
  void message(const std::string&) override {}
  // Counts and records each question before showing it on the main window, where it opens a modal
  // box that the poll's timer answers.
  bool confirm(const std::string& question) override {
    ++questions;
    last_question = question;
    return w_.confirm(question);
  }
  void status(const std::string&) override {}
  void redraw() override {}
  bool read_click(const std::string&, kit::point&) override { return false; }
  int questions = 0;
  std::string last_question;

 private:
  kit::window& w_;
};

class StopPrompt : public ::testing::Test {
 protected:
  // The Qt backend is installed before either window is made, and the services come last because
  // they ask on the main window.
  void SetUp() override {
    qt_ = kit::make_qt_backend();
    previous_backend_ = kit::install_backend(qt_.get());
    main_ = std::make_unique<kit::window>(200, 200, "Main");
    other_ = std::make_unique<kit::window>(100, 100, "Other");
    main_->display(kit::place_min, kit::place_min);
    other_->display(kit::place_max, kit::place_min);
    services_ = std::make_unique<WindowServices>(*main_);
    previous_services_ = kit::install_services(services_.get());
  }
  // Undoes SetUp in reverse order: the services go back first so no question is asked on a
  // released window, and both windows are released before the previous backend returns.
  void TearDown() override {
    kit::install_services(previous_services_);
    other_.reset();
    main_.reset();
    kit::install_backend(previous_backend_);
  }

  // Sends the press at pixel (20, 20) of the window's drawing area with sendEvent, which delivers
  // it at once, so it is already waiting when the next step runs.
  static void press(const kit::window& w, Qt::MouseButton button) {
    QWidget* area = kit::qt::drawing_area(w);
    const QPointF pixel(20, 20);
    QMouseEvent e(QEvent::MouseButtonPress, pixel, area->mapToGlobal(pixel), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &e);
  }

  // Polls once; a question that opens is answered with `button`.
  bool poll(const char* button) {
    // Every 5 ms while the question's modal loop runs, the timer looks for the active modal box,
    // stops itself and clicks the button whose text matches; if no question opens, the timer is
    // discarded when poll returns.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&timer, button] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        timer.stop();
        for (QPushButton* b : box->findChildren<QPushButton*>())
          if (b->text() == QLatin1String(button)) b->click();
      }
    });
    timer.start(5);
    return search_stop_requested(main_.get());
  }

  std::unique_ptr<kit::backend> qt_;
  kit::backend* previous_backend_ = nullptr;
  std::unique_ptr<kit::window> main_, other_;
  std::unique_ptr<WindowServices> services_;
  kit::services* previous_services_ = nullptr;
};

TEST_F(StopPrompt, OnlyPressesInTheMainWindowAfterTheStartAsk) {
  enum class when { before_start, after_start };
  const struct {
    const char* what;
    when at;
    bool in_main;
    Qt::MouseButton button;
    const char* answer;
    bool stop;
    int questions;
  } cases[] = {
      {"no press", when::after_start, false, Qt::NoButton, "YES", false, 0},
      {"press pending at the start", when::before_start, true, Qt::LeftButton, "YES", false, 0},
      {"press in another window", when::after_start, false, Qt::LeftButton, "YES", false, 0},
      {"left press, answered yes", when::after_start, true, Qt::LeftButton, "YES", true, 1},
      {"right press, answered no", when::after_start, true, Qt::RightButton, "NO", false, 1},
  };
  // Each case resets the question count and makes its press either before begin_stoppable_command,
  // where the start should drop it, or after it, where the poll should see it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    services_->questions = 0;
    const auto make_press = [&] {
      if (c.button != Qt::NoButton) press(c.in_main ? *main_ : *other_, c.button);
    };
    if (c.at == when::before_start) make_press();
    begin_stoppable_command(main_.get());
    if (c.at == when::after_start) make_press();
    EXPECT_EQ(poll(c.answer), c.stop);
    EXPECT_EQ(services_->questions, c.questions);
    if (c.questions > 0) {
      EXPECT_EQ(services_->last_question, "Do you want to stop the search?");
    }
    kit::point p;
    other_->get_mouse(p);  // forget what the other window got
  }
  // With no main window to look at, the poll reports no stop request.
  EXPECT_FALSE(search_stop_requested(nullptr));
}

// The pending press is dropped at the start while the pending close is kept, so the close is the
// first event read and nothing follows it.
TEST_F(StopPrompt, PendingCloseOfTheMainWindowSurvivesTheStart) {
  press(*main_, Qt::LeftButton);
  kit::qt::top_widget(*main_)->close();
  begin_stoppable_command(main_.get());
  int val = 0;
  double x = 0.0, y = 0.0;
  EXPECT_EQ(main_->get_event(val, x, y), kit::close_event);
  EXPECT_EQ(main_->get_event(val, x, y), kit::no_event);
}

}  // namespace
