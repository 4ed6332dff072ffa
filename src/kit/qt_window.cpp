#include "kit/qt_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kit/color.h"
#include "kit/qt_text.h"
#include "kit/rich_text.h"

namespace kit::qt {

QColor palette_color(int index) {
  int r = 0, g = 0, b = 0;
  color(index).get_rgb(r, g, b);
  return QColor(r, g, b);
}

void ensure_application() {
  if (QApplication::instance()) return;
  // Qt sees only the program's argv[0] (the first entry of the process's command line), no
  // option; the strings must outlive the application object.
  static std::string name = [] {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string first;
    std::getline(cmdline, first, '\0');
    return first.empty() ? std::string("cellvane") : first;
  }();
  static int argc = 1;
  static char* argv[] = {name.data(), nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  // Numbers are read and written in the C locale whatever Qt set up.
  std::setlocale(LC_NUMERIC, "C");
}

// --- serving the display while a command computes ---------------------------------------------

namespace {

using serve_clock = std::chrono::steady_clock;
// Shortest time between two servings while a command sets status texts or calls
// kit::serve_display: the status line then changes at least every tenth of a second while texts
// come, and the painting (about a millisecond per serving on an X display) takes a few percent of
// the windows' thread at most.
constexpr serve_clock::duration serve_interval = std::chrono::milliseconds(40);
serve_clock::time_point last_served{};
int serving = 0;  // > 0 while serve_display_now runs
bool served_since_handled = false;

// Frames whose drawing area was resized while the display was being served. Guarded: a redraw
// handler run for one of them may delete any window, these frames included.
std::vector<QPointer<frame>>& resized_while_serving() {
  static std::vector<QPointer<frame>> frames;
  return frames;
}

}  // namespace

void serve_display_now() {
  if (serving > 0) return;
  ++serving;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // What the window-system events just marked for repainting (exposures, resized widgets).
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  --serving;
  served_since_handled = true;
  last_served = serve_clock::now();
}

void serve_display_if_due() {
  if (serve_clock::now() - last_served >= serve_interval) serve_display_now();
}

bool input_kept_back() { return served_since_handled; }

void events_handled() {
  last_served = serve_clock::now();
  if (serving > 0) return;
  served_since_handled = false;
  // Taken out first: a redraw handler below may resize or serve again and so add to the list.
  std::vector<QPointer<frame>> resized;
  resized.swap(resized_while_serving());
  for (const QPointer<frame>& f : resized) {
    // Re-checked after every redraw handler: the one before may have deleted this frame.
    if (f) f->apply_pending_resize();
  }
}

// The drawing area: shows the screen store and reports mouse and keys to the frame.
class canvas : public QWidget {
 public:
  canvas(frame* owner, QSize size) : QWidget(owner), owner_(owner), initial_(size) {
    setObjectName(QStringLiteral("drawing area"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    resize(size);
  }
  QSize sizeHint() const override { return initial_; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    owner_->end_paint();
    QPainter p(this);
    // Beyond a store that has not yet followed a resize: the background colour.
    if (!owner_->screen_.rect().contains(e->rect())) p.fillRect(e->rect(), palette_color(owner_->bg_));
    const QRect shown = e->rect().intersected(owner_->screen_.rect());
    if (!shown.isEmpty()) p.drawImage(shown, owner_->screen_, shown);
  }
  void resizeEvent(QResizeEvent* e) override {
    layout_overlays();
    if (serving > 0) {
      // The redraw handler must not run inside a command: the picture follows afterwards.
      if (!owner_->resize_pending_) resized_while_serving().emplace_back(owner_);
      owner_->resize_pending_ = true;
      return;
    }
    // This size is the newest: a size still pending from a command is older.
    owner_->resize_pending_ = false;
    // Last: the redraw handler it runs may delete other windows.
    owner_->resize_stores(e->size());
  }
  void mousePressEvent(QMouseEvent* e) override {
    int code = 0;
    switch (e->button()) {
      case Qt::LeftButton: code = -1; break;
      case Qt::MiddleButton: code = -2; break;
      case Qt::RightButton: code = -3; break;
      default: return;
    }
    double x, y;
    owner_->to_world(e->position(), x, y);
    if (owner_->on_press) owner_->on_press(code, x, y);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    double x, y;
    owner_->to_world(e->position(), x, y);
    // The owner shows the kit's coordinates or, when the window has a read-out of its own,
    // that read-out instead.
    if (owner_->on_motion) owner_->on_motion(x, y);
  }
  void keyPressEvent(QKeyEvent* e) override {
    // The character the key types (Latin-1), else Qt's key code.
    const QString typed = e->text();
    const int code = typed.isEmpty() ? e->key() : int(static_cast<unsigned char>(typed.at(0).toLatin1()));
    if (owner_->on_key) owner_->on_key(code);
  }

 public:
  void layout_overlays() {
    if (owner_->status_) {
      const int h = owner_->status_->property("strip_height").toInt();
      owner_->status_->setGeometry(0, height() - h, width(), h);
    }
    if (owner_->coords_) {
      owner_->coords_->adjustSize();
      owner_->coords_->move(width() - owner_->coords_->width() - 4, 2);
    }
  }

 private:
  frame* owner_;
  QSize initial_;
};

frame::frame(int width, int height, const std::string& label) : QWidget(nullptr) {
  setWindowTitle(from_utf8(label));
  const QSize size(std::max(width, 1), std::max(height, 1));
  screen_ = QImage(size, QImage::Format_RGB32);
  screen_.fill(palette_color(bg_));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  canvas_ = new canvas(this, size);
  layout->addWidget(canvas_, 1);
  init(0.0, double(size.width()), 0.0, false);
}

frame::~frame() { end_paint(); }

int frame::pixel_width() const { return screen_.width(); }
int frame::pixel_height() const { return screen_.height(); }

bool frame::init(double x0, double x1, double y0, bool erase) {
  if (!(x0 < x1)) return false;
  x0_ = x0;
  x1_ = x1;
  y0_ = y0;
  scale_ = pixel_width() / (x1 - x0);
  if (erase) clear();
  return true;
}

double frame::ymax() const { return y0_ + pixel_height() / scale_; }

QPointF frame::to_pixel(double x, double y) const {
  return QPointF((x - x0_) * scale_, pixel_height() - (y - y0_) * scale_);
}

void frame::to_world(QPointF pixel, double& x, double& y) const {
  x = x0_ + pixel.x() / scale_;
  y = y0_ + (pixel_height() - pixel.y()) / scale_;
}

QRect frame::pixel_rect(double x0, double y0, double x1, double y1) const {
  const QPointF a = to_pixel(std::min(x0, x1), std::max(y0, y1));
  const QPointF b = to_pixel(std::max(x0, x1), std::min(y0, y1));
  // Every pixel the world rectangle touches, one more on each side; clipped to the window.
  const auto lo = [](double v) { return std::isfinite(v) ? int(std::clamp(std::floor(v), -1e6, 1e6)) - 1 : 0; };
  const auto hi = [](double v) { return std::isfinite(v) ? int(std::clamp(std::ceil(v), -1e6, 1e6)) + 1 : 0; };
  return QRect(QPoint(lo(a.x()), lo(a.y())), QPoint(hi(b.x()), hi(b.y()))).intersected(screen_.rect());
}

void frame::resize_stores(QSize size) {
  if (size.isEmpty() || size == screen_.size()) return;
  end_paint();
  QImage fresh(size, QImage::Format_RGB32);
  fresh.fill(palette_color(bg_));
  screen_ = fresh;
  if (buffering_) buffer_ = screen_.copy();
  scale_ = pixel_width() / (x1_ - x0_);
  canvas_->update();
  // Last, touching nothing of this frame afterwards: the handler may delete other windows.
  if (on_redraw) on_redraw();
}

void frame::apply_pending_resize() {
  if (!resize_pending_) return;
  resize_pending_ = false;
  // The drawing area's size now, whatever sizes it passed through while the command ran.
  resize_stores(canvas_->size());
}

void frame::changed(const QRect& pixels) {
  if (!buffering_) canvas_->update(pixels);
}

// --- drawing ----------------------------------------------------------------------------------

QPainter& frame::paint() {
  QImage* image = &target();
  if (painting_ != image) {
    end_paint();
    painter_.begin(image);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painting_ = image;
  }
  return painter_;
}

void frame::end_paint() const {
  if (!painting_) return;
  painter_.end();
  painting_ = nullptr;
}

void frame::clear() {
  end_paint();
  target().fill(palette_color(bg_));
  changed(screen_.rect());
}

void frame::draw_point(double x, double y, int c) {
  const QPointF p = to_pixel(x, y);
  const QPoint q(int(std::floor(p.x())), int(std::floor(p.y())));
  QPainter& painter = paint();
  painter.setPen(QPen(palette_color(c), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawLine(q + QPoint(-2, -2), q + QPoint(2, 2));
  painter.drawLine(q + QPoint(-2, 2), q + QPoint(2, -2));
  changed(QRect(q - QPoint(3, 3), q + QPoint(3, 3)));
}

void frame::draw_segment(double x0, double y0, double x1, double y1, int c) {
  QPainter& painter = paint();
  painter.setPen(QPen(palette_color(c), 0));
  painter.setBrush(Qt::NoBrush);
  painter.drawLine(to_pixel(x0, y0), to_pixel(x1, y1));
  changed(pixel_rect(x0, y0, x1, y1));
}

void frame::draw_node(double x, double y, int c, int diameter) {
  const QPointF p = to_pixel(x, y);
  const double r = std::max(diameter, 1) / 2.0;
  QPainter& painter = paint();
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette_color(c));
  painter.drawEllipse(p, r, r);
  const int m = int(r) + 2;
  const QPoint q = p.toPoint();
  changed(QRect(q - QPoint(m, m), q + QPoint(m, m)));
}

void frame::draw_rectangle(double x0, double y0, double x1, double y1, int c, bool filled) {
  const QPointF a = to_pixel(std::min(x0, x1), std::max(y0, y1));
  const QPointF b = to_pixel(std::max(x0, x1), std::min(y0, y1));
  QPainter& painter = paint();
  if (filled) {
    painter.fillRect(QRectF(a, b), palette_color(c));
  } else {
    painter.setPen(QPen(palette_color(c), 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(a, b));
  }
  changed(pixel_rect(x0, y0, x1, y1));
}

void frame::draw_polygon(const std::vector<QPointF>& world, int c, bool filled) {
  if (world.empty()) return;
  QPolygonF pixels;
  double minx = world[0].x(), maxx = minx, miny = world[0].y(), maxy = miny;
  for (const QPointF& w : world) {
    pixels << to_pixel(w.x(), w.y());
    minx = std::min(minx, w.x());
    maxx = std::max(maxx, w.x());
    miny = std::min(miny, w.y());
    maxy = std::max(maxy, w.y());
  }
  QPainter& painter = paint();
  painter.setPen(QPen(palette_color(c), 0));
  painter.setBrush(filled ? QBrush(palette_color(c)) : QBrush(Qt::NoBrush));
  painter.drawPolygon(pixels);
  changed(pixel_rect(minx, miny, maxx, maxy));
}

void frame::draw_ctext(double x, double y, const std::string& text, int c, bool opaque) {
  const QPointF p = to_pixel(x, y);
  const QString s = from_utf8(kit::plain_text(text));
  QPainter& painter = paint();
  const QFontMetrics metrics(painter.font());
  QRect box = metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, s);
  box.moveCenter(p.toPoint());
  if (opaque) painter.fillRect(box, palette_color(bg_));
  painter.setPen(palette_color(c));
  painter.setBrush(Qt::NoBrush);
  painter.drawText(box, Qt::AlignCenter, s);
  changed(box.adjusted(-1, -1, 1, 1));
}

void frame::put_image(double x, double y, const QImage& image) {
  const QPointF p = to_pixel(x, y);
  const QPoint top_left(int(std::lround(p.x())), int(std::lround(p.y())) - image.height());
  QPainter& painter = paint();
  painter.drawImage(top_left, image);
  changed(QRect(top_left, image.size()));
}

const QImage& frame::screen_image() const {
  end_paint();
  return screen_;
}

QRgb frame::pixel_at(double x, double y) const {
  end_paint();
  const QPointF p = to_pixel(x, y);
  const QPoint q(int(std::floor(p.x())), int(std::floor(p.y())));
  return screen_.rect().contains(q) ? screen_.pixel(q) : 0;
}

// --- buffering --------------------------------------------------------------------------------

void frame::start_buffering() {
  if (buffering_) return;
  end_paint();
  buffer_ = screen_.copy();
  buffering_ = true;
}

void frame::flush_buffer() {
  if (!buffering_) return;
  end_paint();
  screen_ = buffer_.copy();
  canvas_->update();
}

void frame::flush_buffer(double x0, double y0, double x1, double y1) {
  if (!buffering_) return;
  const QRect r = pixel_rect(x0, y0, x1, y1);
  if (r.isEmpty()) return;
  end_paint();
  QPainter painter(&screen_);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(r.topLeft(), buffer_, r);
  painter.end();
  canvas_->update(r);
}

void frame::stop_buffering() {
  end_paint();
  buffering_ = false;
  buffer_ = QImage();
}

// --- menu bar, status strip, coordinates -------------------------------------------------------

QMenuBar* frame::menu_bar() {
  if (!bar_) {
    bar_ = new QMenuBar(this);
    bar_->setNativeMenuBar(false);
    bar_->installEventFilter(this);
    static_cast<QVBoxLayout*>(layout())->setMenuBar(bar_);
  }
  return bar_;
}

void frame::set_bar_enabled(bool enabled) {
  if (!bar_) return;
  bar_->setEnabled(enabled);
  if (!enabled) return;
  // Taken out first: the pick is made once, and nothing of it is left for a later command. An
  // entry rebuilt or removed meanwhile is gone.
  const QPointer<QAction> pick = std::exchange(pick_while_greyed_, nullptr);
  if (!pick) return;
  if (pick->menu()) {
    bar_->setActiveAction(pick);  // opens the sub-menu, as the press would have
  } else {
    pick->trigger();  // queues the entry's callback for the program's event loop
  }
}

bool frame::eventFilter(QObject* watched, QEvent* e) {
  // A greyed bar drops presses: the entry under the first left press on one is kept instead.
  if (watched == bar_ && bar_ && !bar_->isEnabled() && e->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(e);
    if (press->button() == Qt::LeftButton && !pick_while_greyed_) {
      pick_while_greyed_ = bar_->actionAt(press->position().toPoint());
    }
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void frame::open_status(int bg, int height) {
  if (!status_) {
    status_ = new QLabel(canvas_);
    status_->setObjectName(QStringLiteral("status strip"));
    status_->setTextFormat(Qt::RichText);
    status_->setAutoFillBackground(true);
    status_->setContentsMargins(2, 0, 2, 0);
    status_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QPalette pal = status_->palette();
  pal.setColor(QPalette::Window, palette_color(bg));
  pal.setColor(QPalette::WindowText, palette_color(1));
  status_->setPalette(pal);
  status_->setProperty("strip_height", std::max(height, 1));
  status_->setText(QString());
  status_raw_.clear();
  canvas_->layout_overlays();
  status_->show();
}

void frame::set_status_text(const std::string& text) {
  if (!status_) return;
  status_raw_ = text;
  status_->setText(rich_text(text));
}

void frame::close_status() {
  if (!status_) return;
  delete status_;
  status_ = nullptr;
  status_raw_.clear();
}

void frame::set_show_coordinates(bool on) {
  if (on && !coords_) {
    coords_ = new QLabel(canvas_);
    coords_->setAttribute(Qt::WA_TransparentForMouseEvents);
    coords_->show();
  } else if (!on && coords_) {
    delete coords_;
    coords_ = nullptr;
  }
}

void frame::update_coordinate_label(double x, double y) {
  if (!coords_) return;
  coords_->setText(QString::asprintf("%.2f  %.2f", x, y));
  canvas_->layout_overlays();
}

void frame::centre_over(QWidget* dialog, QWidget* parent) {
  dialog->adjustSize();
  QRect ref;
  if (parent && parent->isVisible()) {
    ref = parent->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    ref = screen->availableGeometry();
  } else {
    return;
  }
  QRect box(QPoint(0, 0), dialog->frameGeometry().size().expandedTo(dialog->size()));
  box.moveCenter(ref.center());
  // Kept on the screen when it is wider or taller than the parent allows.
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    box.moveLeft(std::max(area.left(), std::min(box.left(), area.right() + 1 - box.width())));
    box.moveTop(std::max(area.top(), std::min(box.top(), area.bottom() + 1 - box.height())));
  }
  dialog->move(box.topLeft());
}

void frame::fit_to_drawing_area() {
  // The drawing area keeps its pixel size; the frame grows by the menu bar (adjustSize would
  // cap a large window at a part of the screen).
  const QSize area = isVisible() ? canvas_->size() : canvas_->sizeHint();
  resize(area.width(), area.height() + (bar_ ? bar_->sizeHint().height() : 0));
}

void frame::place_and_show(int x, int y, QWidget* parent) {
  fit_to_drawing_area();
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QSize outer = frameGeometry().size().expandedTo(size());
  QRect ref = parent ? parent->frameGeometry() : area;
  auto coordinate = [](int code, int lo, int span, int own) {
    switch (code) {
      case place_min: return lo;
      case place_center: return lo + (span - own) / 2;
      case place_max: return lo + span - own;
      default: return lo + code;
    }
  };
  move(coordinate(x, ref.left(), ref.width(), outer.width()), coordinate(y, ref.top(), ref.height(), outer.height()));
  show();
}

void frame::bring_to_front() {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

void frame::closeEvent(QCloseEvent* e) {
  e->ignore();
  if (on_close_request) on_close_request();
}

}  // namespace kit::qt
