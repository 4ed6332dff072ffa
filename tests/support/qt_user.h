#pragma once
// A user at the product's Qt backend, for the suites that test it (offscreen platform): answers
// to modal boxes, keys, and input queued the way the window system queues it (asynchronously), so that
// it reaches the widgets only when the program handles events.
#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <qpa/qwindowsysteminterface.h>

#include "kit/backend.h"
#include "kit/qt_backend.h"
#include "kit/qt_inspect.h"
#include "kit/window.h"

// Installs the Qt backend for the test.
class QtBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qt_ = kit::make_qt_backend();
    previous_ = kit::install_backend(qt_.get());
  }
  void TearDown() override { kit::install_backend(previous_); }

 private:
  std::unique_ptr<kit::backend> qt_;
  kit::backend* previous_ = nullptr;
};

// How long a test waits for a dialog, a box or what the program shows in one before it gives up.
inline constexpr std::chrono::seconds wait_limit{30};

// Closes every open dialog and box, the innermost first, so that the modal calls waiting on them
// return.
inline void close_modal_widgets() {
  for (int i = 0; i < 20; ++i) {
    QWidget* open = QApplication::activeModalWidget();
    if (!open) return;
    open->close();
  }
}

// Runs act once ready() holds, which is asked every 5 ms while the program handles events (the
// modal call the test waits in spins the loop). When it does not hold within wait_limit, the test
// fails saying what it waited for and every open dialog and box is closed: a test that went wrong
// ends by itself instead of waiting until CTest's time limit.
inline void when_ready(std::function<bool()> ready, std::function<void()> act, std::string waiting_for) {
  const auto deadline = std::chrono::steady_clock::now() + wait_limit;
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [=] {
    const bool now = ready();
    if (!now && std::chrono::steady_clock::now() < deadline) return;
    timer->stop();
    timer->deleteLater();
    if (now) {
      act();
    } else {
      ADD_FAILURE() << "gave up after " << wait_limit.count() << " s waiting for " << waiting_for;
      close_modal_widgets();
    }
  });
  timer->start(5);
}

// Runs f on the modal dialog as soon as one is open; with `besides`, on the first one opened over
// that dialog.
inline void when_modal(std::function<void(QWidget*)> f, const QWidget* besides = nullptr) {
  when_ready([besides] {
    QWidget* dialog = QApplication::activeModalWidget();
    return dialog && dialog != besides;
  }, [f] { f(QApplication::activeModalWidget()); }, besides ? "a box over the dialog" : "a dialog or box to open");
}

// Clicks the dialog's button with the label.
inline void press_button(QWidget* dialog, const char* label) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
    if (b->text() == QLatin1String(label)) {
      b->click();
      return;
    }
  }
  ADD_FAILURE() << "no button " << label;
}

// Presses the first button of the next modal box ("OK", "YES", a dialog's first button).
inline void answer_first_button_when_modal() {
  when_modal([](QWidget* box) { box->findChildren<QPushButton*>().front()->click(); });
}

// --- input queued as the window system queues it ------------------------------------------------

inline QWindow* window_handle(const kit::window& w) { return kit::qt::top_widget(w)->windowHandle(); }

// The window's close box.
inline void queue_close(const kit::window& w) {
  QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(window_handle(w));
}

// The window's frame dragged so that its drawing area gets the given size (the frame also holds
// the menu bar, if the window has one).
inline void queue_resize(const kit::window& w, QSize size) {
  QWindow* h = window_handle(w);
  const QSize around = kit::qt::top_widget(w)->size() - kit::qt::drawing_area(w)->size();
  QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::AsynchronousDelivery>(
      h, QRect(h->position(), size + around));
}

// A click (press and release) at a pixel of a widget of the window.
inline void queue_click_on(const kit::window& w, const QWidget* widget, QPointF pixel, Qt::MouseButton button) {
  const QPointF local = widget->mapTo(kit::qt::top_widget(w), pixel);
  const QPointF global = widget->mapToGlobal(pixel);
  using async = QWindowSystemInterface::AsynchronousDelivery;
  QWindowSystemInterface::handleMouseEvent<async>(window_handle(w), local, global, button, button,
                                                  QEvent::MouseButtonPress);
  QWindowSystemInterface::handleMouseEvent<async>(window_handle(w), local, global, Qt::NoButton, button,
                                                  QEvent::MouseButtonRelease);
}

// A click at a pixel of the drawing area.
inline void queue_click(const kit::window& w, QPointF pixel, Qt::MouseButton button = Qt::LeftButton) {
  queue_click_on(w, kit::qt::drawing_area(w), pixel, button);
}

// A click on the entry of the window's menu bar with the label (a bar button or a sub-menu's title),
// dx pixels right of its middle.
inline void queue_menu_click(const kit::window& w, const char* label, Qt::MouseButton button = Qt::LeftButton,
                             double dx = 0.0) {
  QMenuBar* bar = kit::qt::top_widget(w)->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  QAction* entry = nullptr;
  for (QAction* a : bar->actions())
    if (a->text() == QLatin1String(label)) entry = a;
  ASSERT_NE(entry, nullptr) << label;
  queue_click_on(w, bar, QPointF(bar->actionGeometry(entry).center()) + QPointF(dx, 0.0), button);
}

// --- keys, as the window system delivers them to the window with the keyboard focus -------------

struct keystroke {
  int key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  QString text = QString();
};

// The keys that type the text, given in UTF-8 (letters of any alphabet, digits, "-", ".", "/").
inline std::vector<keystroke> typed(const char* text) {
  std::vector<keystroke> keys;
  for (const QChar ch : QString::fromUtf8(text)) keys.push_back({int(ch.toUpper().unicode()), Qt::NoModifier, QString(ch)});
  return keys;
}

// Makes the window (a dialog or box) the active one, as it is while the user types into it: the
// focus widget gets its focus-in only then.
inline void make_active(QWidget* window) {
  window->activateWindow();
  for (int i = 0; i < 100 && QApplication::activeWindow() != window; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), window);
}

// Where the keyboard focus is: a button's or a choice entry's text, else the field's label (the
// object name of the field, or of the box that a list field's text belongs to), in UTF-8.
inline std::string focus_name() {
  QWidget* f = QApplication::focusWidget();
  if (auto* b = qobject_cast<QAbstractButton*>(f); b && !b->text().isEmpty()) return b->text().toStdString();
  while (f && f->objectName().isEmpty()) f = f->parentWidget();
  return f ? f->objectName().toStdString() : std::string();
}

// Presses and releases each key in the window (a dialog or box), delivered at once.
inline void press_keys(QWidget* window, const std::vector<keystroke>& keys) {
  using sync = QWindowSystemInterface::SynchronousDelivery;
  for (const keystroke& k : keys) {
    QWindowSystemInterface::handleKeyEvent<sync>(window->windowHandle(), QEvent::KeyPress, k.key, k.modifiers, k.text);
    QWindowSystemInterface::handleKeyEvent<sync>(window->windowHandle(), QEvent::KeyRelease, k.key, k.modifiers,
                                                 k.text);
  }
}

// Clicks (left press and release) into the middle of a widget of the window (a dialog), delivered
// at once.
inline void click_into(QWidget* window, QWidget* widget) {
  using sync = QWindowSystemInterface::SynchronousDelivery;
  const QPointF centre = QRectF(widget->rect()).center();
  const QPointF local = widget->mapTo(window, centre);
  const QPointF global = widget->mapToGlobal(centre);
  QWindowSystemInterface::handleMouseEvent<sync>(window->windowHandle(), local, global, Qt::LeftButton, Qt::LeftButton,
                                                 QEvent::MouseButtonPress);
  QWindowSystemInterface::handleMouseEvent<sync>(window->windowHandle(), local, global, Qt::NoButton, Qt::LeftButton,
                                                 QEvent::MouseButtonRelease);
}

// A user who takes the modal dialogs and boxes as they open, one step each, while it lives: each
// step gets the dialog, made active. What a step leaves open, and whatever opens after the last
// step, is closed (a test that went wrong fails, never hangs, and leaves no answer behind for a
// later test).
class modal_user {
 public:
  using step = std::function<void(QWidget*)>;
  explicit modal_user(std::vector<step> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (!dialog) return;
      if (taken_ < steps_.size()) {
        make_active(dialog);
        steps_[taken_++](dialog);
      } else {
        ADD_FAILURE() << "an unexpected dialog or box: " << dialog->windowTitle().toStdString();
      }
      if (dialog->isVisible()) dialog->close();
    });
    timer_.start(5);
  }
  // The steps taken so far.
  std::size_t taken() const { return taken_; }

 private:
  std::vector<step> steps_;
  std::size_t taken_ = 0;
  QTimer timer_;
};
