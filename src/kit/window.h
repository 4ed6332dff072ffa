#pragma once
// Windows of the window kit: a drawing area with world coordinates (x to the right, y upwards,
// square pixels), palette colours, buffered drawing, handlers for redraw, close and mouse
// position, an optional button bar turned into a menu bar, a one-line status strip, modal
// message and yes/no boxes, and blocking and polling mouse input. The drawing itself is done
// by the installed backend (kit/backend.h): Qt on screen, or the scripted backend in tests.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/color.h"
#include "kit/menu.h"
#include "kit/point.h"

namespace kit {

class window;
class polygon;
class window_impl;
class pixrect_impl;

// Mouse button codes returned by read_mouse, get_mouse and read_event.
inline constexpr int mouse_left = -1;
inline constexpr int mouse_middle = -2;
inline constexpr int mouse_right = -3;
inline constexpr int NO_BUTTON = -16;  // get_mouse: no button was pressed
constexpr int MOUSE_BUTTON(int i) { return -i; }

// Event kinds returned by read_event and window::get_event.
enum event_kind : int {
  key_press_event = 0,     // val: the key's character code
  button_press_event = 1,  // val: mouse button code, x/y: world position
  action_event = 2,        // a menu entry or bar button ran its callback (val: its number)
  close_event = 3,         // the user closed a window (its delete handler ran)
  exposure_event = 4,      // a window was repainted (its redraw handler ran)
  motion_event = 5,        // the mouse moved in a window
  no_event = 10,           // get_event: nothing pending
};

// Placement codes for window::display (any other value is a pixel position on the screen).
inline constexpr int place_min = -20001;     // left or top edge of the screen (or parent)
inline constexpr int place_center = -20002;  // centred on the screen (or parent)
inline constexpr int place_max = -20003;     // right or bottom edge of the screen (or parent)

enum class text_mode { transparent, opaque };

// A pixel image made from an XPM line table (see window::create_pixrect).
class pixrect {
 public:
  int width() const { return width_; }
  int height() const { return height_; }
  pixrect_impl* impl() const { return impl_.get(); }

 private:
  friend class window;
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<pixrect_impl> impl_;
};

// One drawing call as a backend receives it; coordinates are world coordinates.
struct draw_op {
  enum class kind {
    point,             // pts[0]
    segment,           // pts[0] to pts[1]
    node,              // filled disc at pts[0], diameter node_width pixels
    rectangle,         // outline, corners pts[0], pts[1]
    box,               // filled, corners pts[0], pts[1]
    filled_rectangle,  // filled, corners pts[0], pts[1]
    polygon,           // outline through pts
    filled_polygon,    // filled, vertices pts
    ctext,             // text centred at pts[0]
    pixrect,           // image with its lower-left corner at pts[0]
  };
  kind what = kind::point;
  std::vector<point> pts;
  int color = black;
  int node_width = 4;                    // pixels (node)
  text_mode mode = text_mode::transparent;  // ctext
  std::string text;                      // ctext, UTF-8, escapes allowed
  const pixrect* image = nullptr;        // pixrect
};

class window {
 public:
  using redraw_handler = std::function<void(window*)>;
  using region_redraw_handler = std::function<void(window*, double, double, double, double)>;
  using delete_handler = std::function<void(window*)>;
  using coord_handler = std::function<void(window*, double, double)>;

  // A window of width by height pixels (drawing area) with the given frame label. It is shown
  // by display(). World coordinates start as x 0..width, y from 0, one unit per pixel.
  window(int width, int height, const std::string& label);
  ~window();
  window(const window&) = delete;
  window& operator=(const window&) = delete;

  const std::string& label() const { return label_; }

  // --- colours, modes, handlers ------------------------------------------------------------
  color set_fg_color(color c);  // returns the previous colour
  color set_bg_color(color c);
  color fg_color() const { return fg_; }
  color bg_color() const { return bg_; }
  // The kit's read-out of the world position under the mouse at the window's top right.
  void set_show_coordinates(bool on);
  bool show_coordinates() const { return show_coordinates_; }
  // A handler that replaces the read-out: called with the world position whenever the mouse
  // moves in the window.
  void set_coord_handler(coord_handler h);
  // The plain and the region redraw handler exclude each other: the later call wins.
  void set_redraw(redraw_handler h);
  void set_redraw(region_redraw_handler h);
  // Called when the user closes the window; without one the window is only hidden.
  void set_window_delete_handler(delete_handler h);
  int set_node_width(int pixels);  // returns the previous width
  int get_node_width() const { return node_width_; }
  text_mode set_text_mode(text_mode m);  // returns the previous mode

  // --- world coordinates -------------------------------------------------------------------
  // x from x0 to x1 across the width, y from y0 upwards at the same scale; grid is ignored
  // (no grid is drawn); erase fills the window with the background colour. x0 >= x1 is a
  // programming error (fatal).
  void init(double x0, double x1, double y0, int grid = 0, bool erase = true);
  double xmin() const;
  double xmax() const;
  double ymin() const;
  double ymax() const;
  double scale() const;  // pixels per world unit
  int width() const;     // drawing area in pixels
  int height() const;

  // --- placement ---------------------------------------------------------------------------
  // Shows the window at (x, y): pixel positions or the place_* codes, relative to the parent
  // window when one is given, else to the screen.
  void display(int x, int y, window* parent = nullptr);
  void display() { display(place_center, place_center, nullptr); }
  bool is_displayed() const { return displayed_; }
  // Brings a shown window to the front where it is, without moving it; a hidden window stays
  // hidden.
  void raise();
  // Hides the window; display() shows it again.
  void close();

  // --- buffering -----------------------------------------------------------------------------
  // Between start and stop, drawing goes to the backing store only; flush copies the whole
  // store, or the world rectangle (x0, y0)..(x1, y1), to the screen.
  void start_buffering();
  void flush_buffer();
  void flush_buffer(double x0, double y0, double x1, double y1);
  void stop_buffering();
  bool is_buffering() const { return buffering_; }

  // --- drawing (palette colours; without a colour the foreground colour) ---------------------
  void draw_point(double x, double y, color c = -1);
  void draw_point(const point& p, color c = -1) { draw_point(p.x, p.y, c); }
  void draw_segment(double x0, double y0, double x1, double y1, color c = -1);
  void draw_segment(const point& a, const point& b, color c = -1) { draw_segment(a.x, a.y, b.x, b.y, c); }
  void draw_node(double x, double y, color c = -1);
  void draw_node(const point& p, color c = -1) { draw_node(p.x, p.y, c); }
  void draw_rectangle(double x0, double y0, double x1, double y1, color c = -1);
  void draw_box(double x0, double y0, double x1, double y1, color c = -1);
  void draw_filled_rectangle(double x0, double y0, double x1, double y1, color c = -1);
  void draw_polygon(const polygon& p, color c = -1);
  void draw_filled_polygon(const polygon& p, color c = -1);
  void draw_polygon(const std::vector<point>& vertices, color c = -1);
  void draw_filled_polygon(const std::vector<point>& vertices, color c = -1);
  // Text centred at (x, y), drawn in the current text mode (opaque: on the background colour).
  void draw_ctext(double x, double y, const std::string& text, color c = -1);

  // --- pixel images --------------------------------------------------------------------------
  // An image from an XPM line table: "width height colours chars_per_pixel", one line per
  // colour ("<symbol> c #rrggbb" or "<symbol> c None"), then the pixel rows, top row first,
  // each of width * chars_per_pixel bytes. Symbols have 1 or 2 characters; pixels of colour
  // "None" and pixels whose symbol holds a NUL byte are left untouched when the image is put.
  // Returns null for a malformed header or a missing line. Delete it with del_pixrect.
  pixrect* create_pixrect(const char* const* xpm);
  // Copies the image with its lower-left corner at world (x, y).
  void put_pixrect(double x, double y, const pixrect* p);
  void del_pixrect(pixrect* p);

  // --- button bar, menu bar, status strip ----------------------------------------------------
  // Buttons of the window's bar, left to right; returns the button's number.
  int button(const std::string& label, action callback, const char* help = nullptr);
  int button(const std::string& label, menu& m, const char* help = nullptr);
  const std::vector<menu_entry>& bar_entries() const { return bar_; }
  // Turns the bar buttons into a menu bar (k is the kit's layout code, kept for the backend).
  void make_menu_bar(int k = 2);
  bool has_menu_bar() const { return menu_bar_; }
  // Greys out (and re-enables) the bar and every item of the window's panel.
  void disable_panel(bool disable = true);
  void enable_panel() { disable_panel(false); }
  bool panel_enabled() const { return panel_enabled_; }
  // A strip along the bottom of the window with one line of text (escapes honoured).
  void open_status_window(color bg = ivory, int height = 17);
  void set_status_string(const std::string& text);
  void close_status_window();
  bool status_open() const { return status_open_; }
  const std::string& status_text() const { return status_text_; }

  // --- modal boxes ---------------------------------------------------------------------------
  // Message box centred over the window (text in bold blue) with one "OK" button.
  void acknowledge(const std::string& text);
  // Question with the buttons "YES" and "NO"; true for "YES".
  bool confirm(const std::string& text);

  // --- input -----------------------------------------------------------------------------------
  // Blocks until a mouse button is pressed in the window; the world position goes to p; the
  // result is mouse_left, mouse_middle or mouse_right. Redraws are served while waiting.
  int read_mouse(point& p);
  int read_mouse(double& x, double& y);
  // Never waits: handles the pending events and returns the button of a press in this window
  // among them (its world position in p), or NO_BUTTON.
  int get_mouse(point& p);
  int get_mouse(double& x, double& y);
  // Never waits: forgets the mouse presses (and the keys before them) already pending in this
  // window, so that only presses made from now on are seen; other pending events stay.
  void discard_presses();
  // Never waits: the next pending event of this window, or no_event.
  int get_event(int& val, double& x, double& y);

  // --- for backends --------------------------------------------------------------------------
  window_impl* impl() const { return impl_.get(); }
  // The drawing area's size as given to the constructor.
  int requested_width() const { return requested_width_; }
  int requested_height() const { return requested_height_; }
  // Runs the redraw handler in force: the region form with the given world rectangle, or the
  // plain form. Nothing without a handler.
  void handle_redraw(double x0, double y0, double x1, double y1);
  void handle_redraw();
  // The user closed the window: runs the delete handler, or hides the window without one.
  void handle_close();
  // The mouse moved to world (x, y): runs the coordinate handler, if any.
  void handle_coord(double x, double y);
  bool has_coord_handler() const { return static_cast<bool>(coord_); }

 private:
  void add(draw_op op, color c);
  // Adds a drawing of the given kind through the given points.
  void add_shape(draw_op::kind what, std::vector<point> pts, color c);
  color resolve(color c) const { return c.index() < 0 ? fg_ : c; }

  std::string label_;
  int requested_width_ = 0;
  int requested_height_ = 0;
  std::unique_ptr<window_impl> impl_;
  color fg_ = black;
  color bg_ = white;
  bool show_coordinates_ = false;
  coord_handler coord_;
  redraw_handler redraw_;
  region_redraw_handler region_redraw_;
  delete_handler delete_;
  int node_width_ = 4;
  text_mode text_mode_ = text_mode::transparent;
  bool displayed_ = false;
  bool buffering_ = false;
  std::vector<menu_entry> bar_;
  int bar_buttons_ = 0;
  bool menu_bar_ = false;
  bool panel_enabled_ = true;
  bool status_open_ = false;
  std::string status_text_;
};

// Blocks until the next event of any window: runs menu and bar callbacks, panel actions,
// redraw and close handlers itself. w is the window of the event (null when none), val the
// button code, key or entry number, (x, y) the world position. Returns the event kind.
int read_event(window*& w, int& val, double& x, double& y);
int read_event();

// Every live window in order of creation (for backends and tests).
const std::vector<window*>& all_windows();

}  // namespace kit
