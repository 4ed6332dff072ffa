#pragma once
// The window kit's backend interface. kit::window, kit::panel and read_event hold no display
// code; they call the installed backend. Two backends implement it: Qt (the product,
// kit/qt_backend.h) and the scripted backend of the tests (kit/scripted_backend.h).
//
// Contract for a backend:
// - make_window(w) returns the backend side of a new window w, called from w's constructor
//   (w.label(), w.requested_width() and w.requested_height() are set; the impl is not yet
//   reachable via w.impl() during the call). The window is not shown until display(). World coordinates start
//   as x 0..width, y 0 upwards (one unit per pixel) until init().
// - window_impl::draw(op) paints op (world coordinates, resolved palette colour) into the
//   window's backing store. Without buffering it reaches the screen at once; while buffering
//   (start_buffering .. stop_buffering) only flush() copies the store (or a world rectangle of
//   it) to the screen. Drawing works outside paint events and before display().
// - init(x0, x1, y0, erase): x from x0 to x1 across the drawing area's width, y from y0
//   upwards with square pixels (ymax follows from the height). x0 < x1 is guaranteed by the
//   caller. erase fills the store with the window's background colour.
// - When the drawing area changes size or must be repainted (expose), the backend keeps the
//   world x range and y0, then calls w.handle_redraw() (whole window) or
//   w.handle_redraw(x0, y0, x1, y1) with the world rectangle to repaint. Mouse motion calls
//   w.handle_coord(x, y) when w.has_coord_handler(), else shows the position itself when
//   w.show_coordinates(). The close box calls w.handle_close() (may delete nothing itself: the
//   delete handler may delete the window after the call returns to the event loop).
// - make_menu_bar(): builds the menu bar from w.bar_entries() (menus nest through
//   menu_entry::sub; separators). Picking an entry runs its callback with its number inside
//   read_event(), which then returns action_event. set_enabled(false) greys the bar out; the
//   first entry picked on the greyed bar is picked once after set_enabled(true) (a sub-menu's
//   title opens its menu then); later picks made while it is greyed are dropped.
// - acknowledge, confirm, read_mouse and backend::open_panel are modal: they return only when
//   the user answered, serving redraws meanwhile. get_mouse and get_event never wait.
// - backend::read_event blocks until one event of any window: a menu/bar pick (callback run,
//   action_event), a mouse press (button_press_event, val = mouse_left/middle/right, world
//   position), a key press (key_press_event), a close (close_event, after handle_close()).
//   Exposes and motion are served inside and need not be returned.
// - backend::open_panel(p, parent) shows p.items() with p.item_text(i) as the initial values,
//   runs p.item_changed(i, text) whenever the user changes a string item's text (its callback
//   may call p.set_menu, which reaches the backend as panel_menu_changed; a completion the
//   item's list proposes is a change once the user accepted it), and when a button is pressed
//   calls p.write_item(i, text) for every item (whatever the button) and returns the button's
//   number; closing the dialog writes the items back too and returns panel::closed_result. A
//   backend with a keyboard focus puts it where p.opening_focus() says and tells the panel where
//   a button left it (p.focus_left).
//   Texts are UTF-8 bytes; texts of messages, statuses and text items carry the escapes of
//   kit/rich_text.h.
#include <memory>
#include <string>

#include "kit/window.h"

namespace kit {

class panel;

class pixrect_impl {
 public:
  virtual ~pixrect_impl() = default;
};

class window_impl {
 public:
  virtual ~window_impl() = default;

  virtual void init(double x0, double x1, double y0, bool erase) = 0;
  virtual double xmin() const = 0;
  virtual double xmax() const = 0;
  virtual double ymin() const = 0;
  virtual double ymax() const = 0;
  virtual double scale() const = 0;  // pixels per world unit
  virtual int pixel_width() const = 0;
  virtual int pixel_height() const = 0;

  virtual void display(int x, int y, window* parent) = 0;
  virtual void close() = 0;
  virtual void raise() = 0;  // a shown window comes to the front where it is
  virtual void colors_changed() {}              // w.fg_color() / w.bg_color() changed
  virtual void show_coordinates_changed() {}    // w.show_coordinates() changed

  virtual void draw(const draw_op& op) = 0;
  virtual void start_buffering() = 0;
  virtual void flush() = 0;
  virtual void flush(double x0, double y0, double x1, double y1) = 0;
  virtual void stop_buffering() = 0;

  // Null for a malformed XPM table.
  virtual std::unique_ptr<pixrect_impl> make_pixrect(const char* const* xpm) = 0;

  virtual void make_menu_bar(int k) = 0;
  virtual void set_enabled(bool enabled) = 0;
  virtual void open_status(color bg, int height) = 0;
  virtual void set_status(const std::string& text) = 0;
  virtual void close_status() = 0;

  virtual void acknowledge(const std::string& text) = 0;
  virtual bool confirm(const std::string& text) = 0;
  virtual int read_mouse(double& x, double& y) = 0;
  virtual int get_mouse(double& x, double& y) = 0;
  // Forgets the presses (and the keys before them) pending in this window; other events stay.
  virtual void discard_presses() {
    double x = 0.0, y = 0.0;
    while (get_mouse(x, y) != NO_BUTTON) {
    }
  }
  virtual int get_event(int& val, double& x, double& y) = 0;
};

class backend {
 public:
  virtual ~backend() = default;
  virtual std::unique_ptr<window_impl> make_window(window& w) = 0;
  virtual int read_event(window*& w, int& val, double& x, double& y) = 0;
  virtual int open_panel(panel& p, window* parent) = 0;
  virtual void panel_menu_changed(panel& p, int item) = 0;
};

// The installed backend; when none is installed, the display backend is made (once) and
// installed.
backend& current_backend();
// Sets the maker of the display backend, the Qt backend in the program (kit/qt_backend.h); the
// kit itself does not depend on a display. Using a window with no backend installed and no maker
// set is a programming error.
using backend_maker = std::unique_ptr<backend> (*)();
void set_display_backend(backend_maker make);
// Installs b (not owned; null goes back to the default); returns the previous one.
backend* install_backend(backend* b);

// The world transform shared by the backends: x0..x1 across width pixels, y from y0 upwards
// with the same scale; pixel rows counted from the top.
struct world_transform {
  double x0 = 0.0, x1 = 1.0, y0 = 0.0;
  int width = 1, height = 1;

  double scale() const { return static_cast<double>(width) / (x1 - x0); }
  double xmax() const { return x1; }
  double ymax() const { return y0 + static_cast<double>(height) / scale(); }
  double pixel_x(double x) const { return (x - x0) * scale(); }
  double pixel_y(double y) const { return static_cast<double>(height) - (y - y0) * scale(); }
  double world_x(double px) const { return x0 + px / scale(); }
  double world_y(double py) const { return y0 + (static_cast<double>(height) - py) / scale(); }
};

}  // namespace kit
