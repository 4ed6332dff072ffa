// The Qt 6 backend of the window kit: kit windows become frames with QImage backing stores,
// bar buttons a menu bar, message boxes, questions and panels modal dialogs. User input that
// the program reads (mouse presses, keys, menu picks, close boxes) goes into one queue that
// read_event, read_mouse, get_mouse and get_event take from.
#include <algorithm>
#include <new>
#include "kit/qt_backend.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QValidator>
#include <QWindow>
#include <deque>
#include <functional>
#include <map>

#include "kit/display.h"
#include "kit/panel.h"
#include "kit/qt_inspect.h"
#include "kit/qt_text.h"
#include "kit/qt_window.h"
#include "kit/qt_xpm.h"
#include "kit/window.h"

namespace kit {

namespace {

using qt::frame;

// --- the input queue ------------------------------------------------------------------------

struct queued_event {
  window* w = nullptr;
  int kind = no_event;
  int val = 0;
  double x = 0.0;
  double y = 0.0;
  action callback;  // action_event: the picked entry's callback
};

std::deque<queued_event>& input_queue() {
  static std::deque<queued_event> queue;
  return queue;
}

void forget_events_of(const window* w) {
  auto& q = input_queue();
  for (auto it = q.begin(); it != q.end();) {
    it = it->w == w ? q.erase(it) : it + 1;
  }
}

// Handles what Qt has pending; with wait, blocks until at least one event arrived.
void pump(bool wait) {
  // Input the window system queued while the display was served without it stays unseen by the
  // event dispatcher until something wakes it up again.
  if (qt::input_kept_back()) {
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
  }
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
  qt::events_handled();
}

// Before a modal box or dialog opens: the presses, keys and close boxes the user made while a
// command computed go into the input queue now, whether the window system queued them while the
// display was served or while the command computed without serving it. Once the box is open the
// window system would deliver them to windows the box blocks, which drop them: a close box
// pressed during a command ending with a message would be lost. Keys typed into a dialog whose
// callback opens the box reach their field here; the panel runs that field's callback only
// after the running one has returned.
void take_input_made_meanwhile() { pump(false); }

QWidget* frame_of(window* w);

// Places a modal box or dialog over its parent window and keeps it above it. The box is a
// top-level window of its own, not a child of the parent: a redraw handler run while the box is
// open may delete the parent, and the box, which lives on the caller's stack, outlives it.
void place_over(QDialog& box, QWidget* parent) {
  QWidget* top = parent ? parent->window() : nullptr;
  if (top && top->windowHandle()) {
    box.winId();  // the box's window exists from here on
    if (QWindow* own = box.windowHandle()) own->setTransientParent(top->windowHandle());
  }
  frame::centre_over(&box, top);
}

// A label for a button or menu entry: shown as given ("&" is no shortcut marker here).
QString button_text(const std::string& label) {
  return qt::from_utf8(label).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// An item's label, shown as plain text.
QLabel* plain_label(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// Whether a complete number in C notation is one the panel stores: an int in range or a finite
// double (a real too small for a double underflows towards zero and is still a number).
bool number_fits(const QString& text, bool integer) {
  const std::string t = text.toStdString();
  int i = 0;
  double d = 0.0;
  return integer ? parse_int_field(t, i) : parse_real_field(t, d);
}

// What a number field holds: a sign, decimal digits and, for a real, a decimal point and an
// exponent, nothing else (no blanks, hexadecimal, infinity or NaN). A text still missing digits
// ("", "-", "-.", "1e-") is typed on; a complete number beyond what the variable holds is refused
// like a letter, so the field never shows a number the panel would drop.
QValidator::State number_state(const QString& text, bool integer) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  const auto sign = [&] {
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
  };
  const auto digits = [&] {
    const qsizetype from = i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') ++i;
    return i > from;
  };
  sign();
  bool complete = digits();
  if (!integer) {
    if (i < n && text[i] == u'.') {
      ++i;
      complete = digits() || complete;
    }
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
      ++i;
      sign();
      complete = digits() && complete;
    }
  }
  if (i < n) return QValidator::Invalid;
  if (!complete) return QValidator::Intermediate;
  return number_fits(text, integer) ? QValidator::Acceptable : QValidator::Invalid;
}

// Keeps a number field to what its variable can hold: an int in range, or a finite real in C
// notation. A field left with an unfinished number (it loses the focus, or Return is pressed in
// it) shows again the number its variable holds, so what the field shows when its dialog is
// answered is what is stored.
class number_validator final : public QValidator {
 public:
  number_validator(bool integer, std::function<QString()> held, QObject* parent)
      : QValidator(parent), integer_(integer), held_(std::move(held)) {}
  State validate(QString& input, int&) const override { return number_state(input, integer_); }
  void fixup(QString& input) const override {
    if (number_state(input, integer_) != Acceptable) input = held_();
  }

 private:
  bool integer_;
  std::function<QString()> held_;  // the variable's number as the field shows it
};

// --- pixel images ---------------------------------------------------------------------------

class qt_pixrect final : public pixrect_impl {
 public:
  explicit qt_pixrect(QImage image) : image(std::move(image)) {}
  QImage image;
};

// The image of a pixrect made by this backend (null for another backend's).
QImage image_of(const pixrect& p) {
  const auto* own = dynamic_cast<const qt_pixrect*>(p.impl());
  return own ? own->image : QImage();
}

// --- modal boxes --------------------------------------------------------------------------------

// Widest text of a message box [pixels]; longer lines wrap.
constexpr int message_box_max_width = 480;

// A modal box with a rich text and a row of buttons; returns the index of the pressed button,
// or -1 when the box was closed without one.
int modal_box(QWidget* parent_widget, const std::string& text, const std::vector<const char*>& labels) {
  const QPointer<QWidget> parent = parent_widget;
  take_input_made_meanwhile();
  QDialog box;
  box.setWindowTitle(parent ? parent->windowTitle() : QString());
  box.setModal(true);
  auto* layout = new QVBoxLayout(&box);
  auto* label = new QLabel(qt::rich_text(text, "#0000a0", true, true), &box);
  label->setTextFormat(Qt::RichText);
  label->setAlignment(Qt::AlignCenter);
  label->setContentsMargins(12, 12, 12, 12);
  // Long texts wrap at the box's widest rather than make a box wider than the main window.
  const int one_line = label->sizeHint().width();
  label->setWordWrap(true);
  label->setMinimumWidth(std::min(one_line, message_box_max_width));
  label->setMaximumWidth(message_box_max_width);
  layout->addWidget(label);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  int pressed = -1;
  for (size_t i = 0; i < labels.size(); ++i) {
    auto* b = new QPushButton(qt::from_utf8(labels[i]), &box);
    // Return presses the button with the keyboard focus, the first one to begin with.
    b->setAutoDefault(true);
    if (i == 0) b->setDefault(true);
    QObject::connect(b, &QPushButton::clicked, &box, [&box, &pressed, i] {
      pressed = int(i);
      box.accept();
    });
    row->addWidget(b);
  }
  row->addStretch(1);
  layout->addLayout(row);
  place_over(box, parent);
  box.exec();
  return pressed;
}

// --- windows --------------------------------------------------------------------------------------

class qt_window final : public window_impl {
 public:
  explicit qt_window(window& w) : w_(w) {
    qt::ensure_application();
    f_ = new frame(w.requested_width(), w.requested_height(), w.label());
    f_->set_fg_color(w.fg_color());
    f_->set_bg_color(w.bg_color());
    // The handlers run inside the window system's event loop, which no exception may pass: a
    // handler that runs out of memory leaves the picture (or the read-out) as far as it got.
    f_->on_redraw = [this] {
      try {
        w_.handle_redraw();
      } catch (const std::bad_alloc&) {
      }
    };
    f_->on_motion = [this](double x, double y) {
      try {
        if (w_.has_coord_handler()) {
          w_.handle_coord(x, y);
        } else {
          f_->update_coordinate_label(x, y);
        }
      } catch (const std::bad_alloc&) {
      }
    };
    f_->on_press = [this](int button, double x, double y) {
      input_queue().push_back({&w_, button_press_event, button, x, y, {}});
    };
    f_->on_key = [this](int key) { input_queue().push_back({&w_, key_press_event, key, 0.0, 0.0, {}}); };
    f_->on_close_request = [this] {
      // One pending close per window is enough.
      for (const queued_event& e : input_queue())
        if (e.w == &w_ && e.kind == close_event) return;
      input_queue().push_back({&w_, close_event, 0, 0.0, 0.0, {}});
    };
  }

  ~qt_window() override {
    forget_events_of(&w_);
    delete f_;
  }

  frame* widget() const { return f_; }

  void init(double x0, double x1, double y0, bool erase) override { f_->init(x0, x1, y0, erase); }
  double xmin() const override { return f_->xmin(); }
  double xmax() const override { return f_->xmax(); }
  double ymin() const override { return f_->ymin(); }
  double ymax() const override { return f_->ymax(); }
  double scale() const override { return f_->scale(); }
  int pixel_width() const override { return f_->pixel_width(); }
  int pixel_height() const override { return f_->pixel_height(); }

  void display(int x, int y, window* parent) override {
    auto code = [](int c) {
      switch (c) {
        case place_min: return int(frame::place_min);
        case place_center: return int(frame::place_center);
        case place_max: return int(frame::place_max);
        default: return c;
      }
    };
    const bool was_shown = f_->isVisible();
    f_->place_and_show(code(x), code(y), parent ? frame_of(parent) : nullptr);
    // Showing a hidden window exposes it: its redraw handler paints it.
    if (!was_shown) w_.handle_redraw();
  }
  void close() override { f_->hide(); }
  void raise() override { f_->bring_to_front(); }
  void colors_changed() override {
    f_->set_fg_color(w_.fg_color());
    f_->set_bg_color(w_.bg_color());
  }
  void show_coordinates_changed() override { f_->set_show_coordinates(w_.show_coordinates()); }

  void draw(const draw_op& op) override {
    const auto at = [&op](size_t i) { return i < op.pts.size() ? op.pts[i] : point(); };
    switch (op.what) {
      case draw_op::kind::point: f_->draw_point(at(0).x, at(0).y, op.color); break;
      case draw_op::kind::segment: f_->draw_segment(at(0).x, at(0).y, at(1).x, at(1).y, op.color); break;
      case draw_op::kind::node: f_->draw_node(at(0).x, at(0).y, op.color, op.node_width); break;
      case draw_op::kind::rectangle:
        f_->draw_rectangle(at(0).x, at(0).y, at(1).x, at(1).y, op.color, false);
        break;
      case draw_op::kind::box:
      case draw_op::kind::filled_rectangle:
        f_->draw_rectangle(at(0).x, at(0).y, at(1).x, at(1).y, op.color, true);
        break;
      case draw_op::kind::polygon:
      case draw_op::kind::filled_polygon: {
        std::vector<QPointF> pts;
        pts.reserve(op.pts.size());
        for (const point& p : op.pts) pts.emplace_back(p.x, p.y);
        f_->draw_polygon(pts, op.color, op.what == draw_op::kind::filled_polygon);
        break;
      }
      case draw_op::kind::ctext:
        f_->draw_ctext(at(0).x, at(0).y, op.text, op.color, op.mode == text_mode::opaque);
        break;
      case draw_op::kind::pixrect:
        if (op.image) f_->put_image(at(0).x, at(0).y, image_of(*op.image));
        break;
    }
  }
  void start_buffering() override { f_->start_buffering(); }
  void flush() override { f_->flush_buffer(); }
  void flush(double x0, double y0, double x1, double y1) override { f_->flush_buffer(x0, y0, x1, y1); }
  void stop_buffering() override { f_->stop_buffering(); }

  std::unique_ptr<pixrect_impl> make_pixrect(const char* const* xpm) override {
    QImage image = qt::image_from_xpm(xpm);
    if (image.isNull()) return nullptr;
    return std::make_unique<qt_pixrect>(std::move(image));
  }

  void make_menu_bar(int) override {
    QMenuBar* bar = f_->menu_bar();
    bar->clear();
    for (const menu_entry& e : w_.bar_entries()) {
      switch (e.what) {
        case menu_entry::kind::action: add_action(bar, e); break;
        case menu_entry::kind::submenu:
          if (e.sub) bar->addMenu(build_menu(*e.sub, button_text(e.label), bar));
          break;
        case menu_entry::kind::separator: bar->addSeparator(); break;
      }
    }
    f_->set_bar_enabled(enabled_);
    f_->fit_to_drawing_area();
  }
  // Before a greyed bar is enabled again, the presses the user made on it while the command
  // computed reach it, still greyed, whether the window system queued them while the display was
  // served or while the command computed without serving it: on the enabled bar each would pick
  // its entry. A redraw handler run in that pass may delete this window; then nothing of it is
  // touched any more.
  void set_enabled(bool enabled) override {
    if (enabled && !enabled_ && !pumped_and_alive(false)) return;
    enabled_ = enabled;
    f_->set_bar_enabled(enabled);
  }
  void open_status(color bg, int height) override { f_->open_status(bg, height); }
  void set_status(const std::string& text) override {
    f_->set_status_text(text);
    // A command sets its progress texts without returning to the event loop.
    qt::serve_display_if_due();
  }
  void close_status() override { f_->close_status(); }

  void acknowledge(const std::string& text) override { modal_box(f_, text, {"OK"}); }
  bool confirm(const std::string& text) override { return modal_box(f_, text, {"YES", "NO"}) == 0; }

  // The polls handle events, and a redraw handler run meanwhile may delete this window: after
  // the pass they touch nothing of it unless it is still there, and report no press otherwise.
  int read_mouse(double& x, double& y) override {
    for (;;) {
      if (take_press(x, y)) return last_button_;
      if (!pumped_and_alive(true)) return NO_BUTTON;
    }
  }
  int get_mouse(double& x, double& y) override {
    if (!pumped_and_alive(false)) return NO_BUTTON;
    return take_press(x, y) ? last_button_ : NO_BUTTON;
  }
  int get_event(int& val, double& x, double& y) override {
    if (!pumped_and_alive(false)) return no_event;
    auto& q = input_queue();
    for (auto it = q.begin(); it != q.end(); ++it) {
      if (it->w != &w_) continue;
      const queued_event e = *it;
      q.erase(it);
      val = e.val;
      x = e.x;
      y = e.y;
      return e.kind;
    }
    return no_event;
  }

 private:
  // Handles pending events (waiting for one with wait); false when this window was deleted
  // meanwhile, and then `this` must not be touched any more.
  bool pumped_and_alive(bool wait) {
    const QPointer<frame> alive = f_;
    pump(wait);
    return !alive.isNull();
  }
  // Takes the first pending mouse press of this window, dropping its key presses before it.
  bool take_press(double& x, double& y) {
    auto& q = input_queue();
    for (auto it = q.begin(); it != q.end();) {
      if (it->w == &w_ && it->kind == button_press_event) {
        last_button_ = it->val;
        x = it->x;
        y = it->y;
        q.erase(it);
        return true;
      }
      it = (it->w == &w_ && it->kind == key_press_event) ? q.erase(it) : it + 1;
    }
    return false;
  }

  void add_action(QWidget* owner, const menu_entry& e) {
    auto* a = new QAction(button_text(e.label), owner);
    const action callback = e.callback;
    const int number = e.number;
    QObject::connect(a, &QAction::triggered, owner, [this, callback, number] {
      if (!enabled_) return;  // greyed out: picks are ignored
      input_queue().push_back({&w_, action_event, number, 0.0, 0.0, callback});
    });
    owner->addAction(a);
  }

  QMenu* build_menu(const menu& m, const QString& title, QWidget* owner) {
    auto* q = new QMenu(title, owner);
    for (const menu_entry& e : m.entries()) {
      switch (e.what) {
        case menu_entry::kind::action: add_action(q, e); break;
        case menu_entry::kind::submenu:
          if (e.sub) q->addMenu(build_menu(*e.sub, button_text(e.label), q));
          break;
        case menu_entry::kind::separator: q->addSeparator(); break;
      }
    }
    return q;
  }

  window& w_;
  frame* f_ = nullptr;
  bool enabled_ = true;
  int last_button_ = NO_BUTTON;
};

QWidget* frame_of(window* w) {
  auto* impl = w ? dynamic_cast<qt_window*>(w->impl()) : nullptr;
  return impl ? impl->widget() : nullptr;
}

// --- panels -----------------------------------------------------------------------------------

class list_field;

// The widgets of one open panel, so that set_menu can reach a string item's list.
struct open_panel_state {
  std::map<int, list_field*> lists;
};

std::map<const panel*, open_panel_state>& open_panels() {
  static std::map<const panel*, open_panel_state> panels;
  return panels;
}

// Fills a string item's drop-down list. The field keeps its text, cursor and selection: the list
// may be replaced while the user edits the field (the file dialog's directory callback), also
// while a proposed completion is selected (the callback run again after a message box it showed),
// and the next keystroke must land where the user put the cursor or replace the proposal.
// The list stands on the entry that equals the field's text, on none if the text is no entry:
// Down and Up move from the directory the file dialog shows, not from the root that heads its
// list, and the list opens on it. Blocked, making it current is not a pick: the item is not told.
void fill_list(QComboBox* box, const std::vector<std::string>& entries, int menu_size) {
  const QSignalBlocker block(box);
  QLineEdit* edit = box->lineEdit();
  const QString text = edit->text();
  const int cursor = edit->cursorPosition();
  const int selected = int(edit->selectedText().size());
  // The selection's fixed end: the cursor sits at one end of it.
  const int anchor = cursor == edit->selectionStart() ? cursor + selected : edit->selectionStart();
  box->clear();
  for (const std::string& e : entries) box->addItem(qt::from_utf8(e));
  if (menu_size > 0) box->setMaxVisibleItems(menu_size);
  // Also sets the field's text (empty for no entry), put back at once.
  box->setCurrentIndex(box->findText(text));
  box->setEditText(text);
  if (selected > 0) {
    edit->setSelection(anchor, cursor - anchor);
  } else {
    edit->setCursorPosition(cursor);
  }
}

// A string item with a list: an editable combo box whose list proposes completions. The item's
// callback gets the user's text: what the user typed, every entry the user picked from the list
// (also the list's current one, picked again after typing behind it), and a proposed completion
// once the user accepted it. A proposal (the rest of a listed text, selected after the cursor) is
// the field's own change of its text, not yet the user's input: reported at once, the file dialog's
// directory callback would list what lies below the proposed directory, and the sibling the user
// goes on typing would no longer be listed. The field's text counts as the user's once it is no
// longer a proposal only shown: a key left it unselected at its end (End, Right arrow), the focus
// left the field (Tab, a click into another field; not when another window, a message box, takes
// the activation), or Return pressed the focus button. The callback runs once per text: a text it
// has already seen (a proposal taken back with BackSpace, the same entry picked twice in a row)
// does not run it again.
//
// Keys: Return presses the dialog's focus button at once: the list's inline completion would
// otherwise take the first Return whenever the field's text is selected. The completion proposes
// the rest of a listed text only while the user types at the end of the field: in the middle it
// would select the text after the cursor, and the next key would replace it. It is switched off
// by taking it from the line edit, which deletes a completer it owns: the box owns it instead, so
// that it comes back once the cursor is at the end again.
class list_field final : public QComboBox {
 public:
  list_field(panel& p, int item, const QString& shown, QWidget* parent)
      : QComboBox(parent), p_(p), item_(item), reported_(shown) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    completer_ = completer();
    if (completer_) completer_->setParent(this);
    // Typing, deleting, pasting: the edited text, before the completion proposes anything.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { report(text); });
    // An entry picked from the list (from its popup, with the arrow keys or the wheel) or made
    // current by the program. The box also makes the entry matching a proposal current when the
    // window loses the activation (a message box opens); the proposal is still only shown then.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { take_shown_text(); });
    // A pick, also of the current entry, which changes no index. Read from the field, which shows
    // the picked text: the index and text the signal carries may be those of a list the callback
    // put in place of the picked one. A pick that also changed the index was reported above.
    connect(this, &QComboBox::activated, this, [this] { take_shown_text(); });
  }

  void set_focus_button(QPushButton* button) { button_ = button; }

  // The list opens on the current entry, highlighted. With none (a text that is no entry), it
  // opens with none highlighted, and its Down takes the first entry, as it does in the field: the
  // list view would otherwise make its first entry current, unhighlighted, once it has the focus,
  // and Down would take the second.
  void showPopup() override {
    QComboBox::showPopup();
    if (currentIndex() < 0) view()->setCurrentIndex(QModelIndex());
  }

 protected:
  bool event(QEvent* e) override {
    const QEvent::Type type = e->type();
    if (type == QEvent::KeyPress) {
      QLineEdit* edit = lineEdit();
      const int key = static_cast<QKeyEvent*>(e)->key();
      if ((key == Qt::Key_Return || key == Qt::Key_Enter) && button_) {
        // The button reads the shown text: a proposal shown is accepted with it.
        report(edit->text());
        // Re-checked: the callback may have let the window system run.
        if (button_) button_->click();
        return true;
      }
      const qsizetype length = edit->text().size();
      const bool at_end = edit->hasSelectedText() ? edit->selectionEnd() == length : edit->cursorPosition() == length;
      edit->setCompleter(at_end ? completer_.data() : nullptr);
    }
    const bool handled = QComboBox::event(e);
    if (type == QEvent::KeyPress || type == QEvent::FocusOut) take_shown_text();
    return handled;
  }

 private:
  // Passes a text of the user's to the item, unless it is the one the item saw last.
  void report(const QString& text) {
    if (text == reported_) return;
    reported_ = text;
    p_.item_changed(item_, qt::to_utf8(text));
  }
  // The shown text, unless a proposal is only shown in it: selected up to the end, so that the
  // next key replaces it. Focus leaving the field (other than to another window or the list's
  // popup) drops that selection first.
  void take_shown_text() {
    QLineEdit* edit = lineEdit();
    const QString text = edit->text();
    if (edit->hasSelectedText() && edit->selectionEnd() == text.size()) return;
    report(text);
  }

  panel& p_;
  int item_;
  QString reported_;  // the text the item saw last (the shown one at first)
  QPointer<QCompleter> completer_;
  QPointer<QPushButton> button_;
};

class qt_backend final : public backend {
 public:
  qt_backend() {
    qt::ensure_application();
    // Kept for the process's life, like the application object it serves.
    install_display_server(&qt::serve_display_if_due);
  }

  std::unique_ptr<window_impl> make_window(window& w) override { return std::make_unique<qt_window>(w); }

  int read_event(window*& w, int& val, double& x, double& y) override {
    auto& q = input_queue();
    while (q.empty()) pump(true);
    queued_event e = q.front();
    q.pop_front();
    w = e.w;
    val = e.val;
    x = e.x;
    y = e.y;
    if (e.kind == action_event && e.callback) {
      e.callback(e.val);
    } else if (e.kind == close_event && e.w) {
      e.w->handle_close();
    }
    return e.kind;
  }

  int open_panel(panel& p, window* parent) override {
    // Guarded: a redraw handler run while the pending input is taken may delete any window.
    const QPointer<QWidget> parent_widget = frame_of(parent);
    take_input_made_meanwhile();
    QDialog dialog;
    dialog.setWindowTitle(qt::from_utf8(p.title()));
    dialog.setModal(true);
    auto* outer = new QVBoxLayout(&dialog);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);

    open_panel_state& state = open_panels()[&p];
    // Reads back the text of every item, in item order (empty for text lines).
    std::vector<std::function<std::string()>> readers(p.items().size());
    const int n = int(p.items().size());
    // Each item's widget (a choice's row of entries), and the one that takes the focus when the
    // dialog opens in the item (a choice's ticked entry); none for text lines.
    std::vector<QWidget*> holders(size_t(n), nullptr), focus_targets(size_t(n), nullptr);
    for (int i = 0; i < n; ++i) {
      const panel_item& item = p.items()[size_t(i)];
      const QString label = qt::from_utf8(item.label);
      const QString shown = qt::from_utf8(p.item_text(i));
      switch (item.what) {
        case panel_item::kind::text: {
          auto* l = new QLabel(qt::rich_text(item.label), &dialog);
          l->setTextFormat(Qt::RichText);
          grid->addWidget(l, i, 0, 1, 2);
          break;
        }
        case panel_item::kind::integer:
        case panel_item::kind::real: {
          auto* edit = new QLineEdit(shown, &dialog);
          edit->setObjectName(label);
          edit->setValidator(new number_validator(item.what == panel_item::kind::integer,
                                                  [&p, i] { return qt::from_utf8(p.item_text(i)); }, edit));
          grid->addWidget(plain_label(label, &dialog), i, 0);
          grid->addWidget(edit, i, 1);
          readers[size_t(i)] = [edit] { return qt::to_utf8(edit->text()); };
          holders[size_t(i)] = focus_targets[size_t(i)] = edit;
          break;
        }
        case panel_item::kind::string: {
          grid->addWidget(plain_label(label, &dialog), i, 0);
          QWidget* field = nullptr;
          if (item.has_menu) {
            auto* box = new list_field(p, i, shown, &dialog);
            box->setEditText(shown);
            fill_list(box, item.menu, item.menu_size);
            state.lists[i] = box;
            readers[size_t(i)] = [box] { return qt::to_utf8(box->currentText()); };
            field = box;
          } else {
            auto* edit = new QLineEdit(shown, &dialog);
            QObject::connect(edit, &QLineEdit::textEdited, &dialog,
                             [&p, i](const QString& text) { p.item_changed(i, qt::to_utf8(text)); });
            readers[size_t(i)] = [edit] { return qt::to_utf8(edit->text()); };
            field = edit;
          }
          field->setMinimumWidth(p.item_width_of(i));
          field->setObjectName(label);
          grid->addWidget(field, i, 1);
          holders[size_t(i)] = focus_targets[size_t(i)] = field;
          break;
        }
        case panel_item::kind::choice: {
          grid->addWidget(plain_label(label, &dialog), i, 0);
          auto* row = new QWidget(&dialog);
          row->setObjectName(label);
          auto* h = new QHBoxLayout(row);
          h->setContentsMargins(0, 0, 0, 0);
          auto* group = new QButtonGroup(row);
          const int chosen = item.int_var ? *item.int_var : 0;
          const bool ticked = chosen >= 0 && size_t(chosen) < item.choices.size();
          for (size_t k = 0; k < item.choices.size(); ++k) {
            auto* r = new QRadioButton(button_text(item.choices[k]), row);
            r->setChecked(int(k) == chosen);
            // Tab and Shift+Tab enter the row at its ticked entry: the others take the focus only
            // by a click or by the arrows, which move within the row (the entry that gets the
            // focus becomes the row's Tab stop).
            if (ticked && int(k) != chosen) r->setFocusPolicy(Qt::ClickFocus);
            group->addButton(r, int(k));
            h->addWidget(r);
            if (k == 0 || int(k) == chosen) focus_targets[size_t(i)] = r;
          }
          h->addStretch(1);
          grid->addWidget(row, i, 1);
          holders[size_t(i)] = row;
          readers[size_t(i)] = [group, &item, chosen] {
            const int k = group->checkedId();
            if (k < 0 || size_t(k) >= item.choices.size()) return std::to_string(chosen);
            return item.choices[size_t(k)];
          };
          break;
        }
        case panel_item::kind::boolean: {
          auto* check = new QCheckBox(&dialog);
          check->setObjectName(label);
          check->setChecked(item.bool_var && *item.bool_var);
          grid->addWidget(plain_label(label, &dialog), i, 0);
          grid->addWidget(check, i, 1);
          readers[size_t(i)] = [check] { return std::string(check->isChecked() ? "true" : "false"); };
          holders[size_t(i)] = focus_targets[size_t(i)] = check;
          break;
        }
      }
    }

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    int pressed = panel::closed_result;
    const int focus = p.focus_button();
    QPushButton* focus_button = nullptr;
    std::map<int, QPushButton*> buttons;
    // The item whose widget holds w, or -1.
    const auto item_holding = [&holders](const QWidget* w) {
      for (size_t i = 0; i < holders.size(); ++i)
        if (w && holders[i] && (holders[i] == w || holders[i]->isAncestorOf(w))) return int(i);
      return -1;
    };
    for (const panel_button& b : p.buttons()) {
      auto* button = new QPushButton(button_text(b.label), &dialog);
      // Return presses the button with the keyboard focus, and the focus button from a field.
      button->setAutoDefault(true);
      if (b.number == focus) {
        button->setDefault(true);
        focus_button = button;
      }
      buttons.emplace(b.number, button);
      const int number = b.number;
      QObject::connect(button, &QPushButton::clicked, &dialog, [&, number] {
        pressed = number;
        // Opened again, the dialog has the focus where the user left it: in the field from which
        // Return pressed the focus button (the focus stays there), else on the button pressed.
        const int from = number == focus ? item_holding(dialog.focusWidget()) : -1;
        p.focus_left(from >= 0 ? panel_focus{from, -1} : panel_focus{-1, number});
        dialog.accept();
      });
      row->addWidget(button);
    }
    row->addStretch(1);
    outer->addLayout(row);
    for (const auto& [item, box] : state.lists) box->set_focus_button(focus_button);

    const panel_focus at = p.opening_focus();
    QWidget* first = at.item >= 0 && at.item < n ? focus_targets[size_t(at.item)] : nullptr;
    if (!first && buttons.count(at.button) != 0) first = buttons[at.button];
    if (!first) first = focus_button;
    if (first) first->setFocus();

    place_over(dialog, parent_widget);
    dialog.exec();

    // Every item goes back into its variable, whatever ended the dialog.
    for (int i = 0; i < n; ++i) {
      if (readers[size_t(i)]) p.write_item(i, readers[size_t(i)]());
    }
    open_panels().erase(&p);
    return pressed;
  }

  void panel_menu_changed(panel& p, int item) override {
    auto found = open_panels().find(&p);
    if (found == open_panels().end()) return;
    auto list = found->second.lists.find(item);
    if (list == found->second.lists.end()) return;
    const panel_item& it = p.items()[size_t(item)];
    fill_list(list->second, it.menu, it.menu_size);
  }
};

}  // namespace

namespace qt {

const QImage* shown_image(const window& w) {
  auto* impl = dynamic_cast<qt_window*>(w.impl());
  return impl ? &impl->widget()->screen_image() : nullptr;
}

QWidget* top_widget(const window& w) { return frame_of(const_cast<window*>(&w)); }

QWidget* drawing_area(const window& w) {
  QWidget* top = top_widget(w);
  return top ? top->findChild<QWidget*>(QStringLiteral("drawing area")) : nullptr;
}

}  // namespace qt

std::unique_ptr<backend> make_qt_backend() { return std::make_unique<qt_backend>(); }

}  // namespace kit

#if defined(__SANITIZE_ADDRESS__)
// Leak checking in sanitizer builds: the font configuration library that Qt loads keeps its
// caches until the process ends, and so does the desktop bus library on a real display:
// neither is a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
#endif
