#pragma once
// Qt window of the window-kit backend: a top-level widget with an optional menu bar, a drawing
// area backed by QImage stores (so drawing works outside paint events), an optional status
// strip along the bottom and the world-coordinate transform (y upwards). Private to src/kit.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;

namespace kit::qt {

class canvas;

// The 17 palette colours 0..16; other indices give black.
QColor palette_color(int index);

// Creates the application object if none exists yet (Qt sees only the program name).
void ensure_application();

// --- serving the display while a command computes ---------------------------------------------
// Handles what the window system has pending except user input: uncovered windows and changed
// widgets (a new status text, new drawing) are painted; presses, keys, menu picks and close
// boxes stay queued for when the program reads events again. Redraw handlers do not run
// meanwhile: a window resized during a command keeps its picture until then.
void serve_display_now();
// serve_display_now() once the display was last served serve_interval ago or more.
void serve_display_if_due();
// Called after every full handling of the window system's events: the windows resized while
// the display was being served get their new stores and redraw handlers now.
void events_handled();
// True when the display was served since events were last fully handled: input may then be
// pending that the event dispatcher looks at again only once it is woken up.
bool input_kept_back();

class frame : public QWidget {
 public:
  frame(int width, int height, const std::string& label);
  ~frame() override;

  // --- world coordinates -------------------------------------------------------------------
  // x from x0 to x1 across the drawing area's width, y from y0 upwards at the same scale.
  // Returns false (and changes nothing) when x0 >= x1.
  bool init(double x0, double x1, double y0, bool erase);
  double xmin() const { return x0_; }
  double xmax() const { return x1_; }
  double ymin() const { return y0_; }
  double ymax() const;
  double scale() const { return scale_; }
  int pixel_width() const;
  int pixel_height() const;
  // World point -> pixel (Qt orientation, y down) and back.
  QPointF to_pixel(double x, double y) const;
  void to_world(QPointF pixel, double& x, double& y) const;

  // --- colours and modes ---------------------------------------------------------------------
  void set_fg_color(int c) { fg_ = c; }
  void set_bg_color(int c) { bg_ = c; }
  int fg_color() const { return fg_; }
  int bg_color() const { return bg_; }

  // --- drawing (world coordinates, palette colours) --------------------------------------------
  void clear();
  void draw_point(double x, double y, int c);
  void draw_segment(double x0, double y0, double x1, double y1, int c);
  void draw_node(double x, double y, int c, int diameter);  // filled disc, diameter in pixels
  void draw_rectangle(double x0, double y0, double x1, double y1, int c, bool filled);
  void draw_polygon(const std::vector<QPointF>& world, int c, bool filled);
  void draw_ctext(double x, double y, const std::string& text, int c, bool opaque);
  // Puts an image with its lower-left corner at the world point; transparent pixels stay.
  void put_image(double x, double y, const QImage& image);

  // --- buffering -----------------------------------------------------------------------------
  // While buffering, drawing goes to an off-screen copy of the window that reaches the screen
  // only by flush.
  void start_buffering();
  void flush_buffer();
  void flush_buffer(double x0, double y0, double x1, double y1);
  void stop_buffering();
  bool buffering() const { return buffering_; }

  // --- shown picture (for tests and screenshots) ----------------------------------------------
  const QImage& screen_image() const;
  QRgb pixel_at(double x, double y) const;

  // --- menu bar, status strip, coordinates ---------------------------------------------------
  QMenuBar* menu_bar();                 // created on first use
  // A greyed bar (a command runs) keeps the first entry pressed on it and picks it once it is
  // enabled again: that pick waits for the command's end. Later presses made while the bar is
  // greyed are dropped, as the box the first pick opens would block them on an enabled bar.
  void set_bar_enabled(bool enabled);
  void open_status(int bg, int height);
  void set_status_text(const std::string& text);
  void close_status();
  bool status_open() const { return status_ != nullptr; }
  std::string status_text() const { return status_raw_; }
  void set_show_coordinates(bool on);
  void update_coordinate_label(double x, double y);

  // --- handlers the kit layer installs -------------------------------------------------------
  // Called when the picture must be made again (the drawing area changed size).
  std::function<void()> on_redraw;
  // Mouse moved to a world point (read-out handlers).
  std::function<void(double, double)> on_motion;
  // Mouse button pressed: kit button code (-1 left, -2 middle, -3 right) and world point.
  std::function<void(int, double, double)> on_press;
  // A key pressed in the window.
  std::function<void(int)> on_key;
  // The close box was used; the window stays until the kit layer deletes it.
  std::function<void()> on_close_request;

  // Places the window: codes for the min / centre / max edge of the parent (or the screen),
  // or a pixel position relative to it.
  enum placement { place_min = -1, place_center = -2, place_max = -3 };
  void place_and_show(int x, int y, QWidget* parent);
  // Brings the shown frame to the front (restored when minimised) and makes it the active
  // window, where it is; a hidden frame stays hidden.
  void bring_to_front();
  // Sizes the frame around the drawing area and the menu bar.
  void fit_to_drawing_area();
  // Centres a dialog over the parent (or the screen).
  static void centre_over(QWidget* dialog, QWidget* parent);

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  friend class canvas;
  friend void events_handled();
  void resize_stores(QSize size);
  // The drawing area was resized while the display was being served: the stores follow its
  // present size now (events_handled).
  void apply_pending_resize();
  QImage& target() { return buffering_ ? buffer_ : screen_; }
  // One painter stays open on the store being drawn into, across drawing calls; it is ended
  // before the stores are copied, filled, replaced or shown.
  QPainter& paint();
  void end_paint() const;
  void changed(const QRect& pixels);     // a drawn area: shown now unless buffering
  QRect pixel_rect(double x0, double y0, double x1, double y1) const;

  canvas* canvas_ = nullptr;
  QMenuBar* bar_ = nullptr;
  QPointer<QAction> pick_while_greyed_;  // the first entry pressed on the greyed bar
  QLabel* status_ = nullptr;
  QLabel* coords_ = nullptr;
  std::string status_raw_;
  QImage screen_;
  QImage buffer_;
  mutable QPainter painter_;
  mutable QImage* painting_ = nullptr;
  bool buffering_ = false;
  bool resize_pending_ = false;  // resized while serving; the stores have not yet followed
  double x0_ = 0.0, x1_ = 100.0, y0_ = 0.0, scale_ = 1.0;
  int fg_ = 1, bg_ = 0;
};

}  // namespace kit::qt
