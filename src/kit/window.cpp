/*
 * Forwards each window call to the backend object made in the constructor and keeps in the window
 * itself the state that callers and backends read back: colours, handlers, node width, text mode,
 * bar buttons, status text and the display, buffering, menu bar and panel flags. Each drawing call
 * becomes one draw_op, which add stamps with the resolved colour, the current node width and the
 * text mode before the backend draws it. A static registry lists every live window in order of
 * construction, and the handle_* methods pick the handler in force when the backend reports
 * redraws, closes and mouse motion.
 */
#include "kit/window.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "kit/backend.h"
#include "kit/fatal.h"
#include "kit/polygon.h"

namespace kit {

namespace {
// A function-local static, so the list exists on its first use whatever the order in which other
// files construct windows.
std::vector<window*>& registry() {
  static std::vector<window*> windows;
  return windows;
}
}  // namespace

const std::vector<window*>& all_windows() { return registry(); }

window::window(int width, int height, const std::string& label) : label_(label) {
  if (width < 1 || height < 1) fatal_error("window of size " + std::to_string(width) + "x" + std::to_string(height));
  requested_width_ = width;
  requested_height_ = height;
  // The sizes are stored first because make_window receives the half-built window and may read
  // requested_width() and requested_height().
  impl_ = current_backend().make_window(*this);
  // The window is registered only once its backend object exists.
  registry().push_back(this);
}

window::~window() {
  auto& r = registry();
  // This runs before the members are destroyed, so the window leaves the registry while impl_
  // still exists.
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

color window::set_fg_color(color c) {
  const color old = fg_;
  fg_ = c;
  impl_->colors_changed();
  return old;
}

color window::set_bg_color(color c) {
  const color old = bg_;
  bg_ = c;
  impl_->colors_changed();
  return old;
}

void window::set_show_coordinates(bool on) {
  show_coordinates_ = on;
  impl_->show_coordinates_changed();
}

void window::set_coord_handler(coord_handler h) { coord_ = std::move(h); }

void window::set_redraw(redraw_handler h) {
  redraw_ = std::move(h);
  // Clearing the other form keeps the two handlers exclusive, so handle_redraw never sees both.
  region_redraw_ = nullptr;
}

void window::set_redraw(region_redraw_handler h) {
  region_redraw_ = std::move(h);
  redraw_ = nullptr;
}

void window::set_window_delete_handler(delete_handler h) { delete_ = std::move(h); }

int window::set_node_width(int pixels) {
  const int old = node_width_;
  // Widths below 1 are clamped: set_node_width(0) stores 1, and the old width is still returned.
  node_width_ = std::max(1, pixels);
  return old;
}

text_mode window::set_text_mode(text_mode m) {
  const text_mode old = text_mode_;
  text_mode_ = m;
  return old;
}

void window::init(double x0, double x1, double y0, int, bool erase) {
  // Written as a negated comparison so that NaN bounds are rejected too; the grid argument is
  // unnamed and ignored.
  if (!(x0 < x1)) fatal_error("window::init: x0 >= x1");
  impl_->init(x0, x1, y0, erase);
}

double window::xmin() const { return impl_->xmin(); }
double window::xmax() const { return impl_->xmax(); }
double window::ymin() const { return impl_->ymin(); }
double window::ymax() const { return impl_->ymax(); }
double window::scale() const { return impl_->scale(); }
int window::width() const { return impl_->pixel_width(); }
int window::height() const { return impl_->pixel_height(); }

void window::display(int x, int y, window* parent) {
  impl_->display(x, y, parent);
  displayed_ = true;
}

void window::raise() {
  impl_->raise();
}

void window::close() {
  impl_->close();
  displayed_ = false;
}

void window::start_buffering() {
  buffering_ = true;
  impl_->start_buffering();
}

void window::flush_buffer() { impl_->flush(); }
void window::flush_buffer(double x0, double y0, double x1, double y1) { impl_->flush(x0, y0, x1, y1); }

void window::stop_buffering() {
  buffering_ = false;
  impl_->stop_buffering();
}

void window::add(draw_op op, color c) {
  // resolve turns a negative index, the default -1, into fg_, so a drawing without a colour takes
  // the foreground colour current at the time of the call.
  op.color = resolve(c).index();
  op.node_width = node_width_;
  op.mode = text_mode_;
  impl_->draw(op);
}

void window::add_shape(draw_op::kind what, std::vector<point> pts, color c) {
  draw_op op;
  op.what = what;
  op.pts = std::move(pts);
  add(std::move(op), c);
}

void window::draw_point(double x, double y, color c) {
  add_shape(draw_op::kind::point, {point(x, y)}, c);
}

void window::draw_segment(double x0, double y0, double x1, double y1, color c) {
  add_shape(draw_op::kind::segment, {point(x0, y0), point(x1, y1)}, c);
}

void window::draw_node(double x, double y, color c) {
  add_shape(draw_op::kind::node, {point(x, y)}, c);
}

void window::draw_rectangle(double x0, double y0, double x1, double y1, color c) {
  add_shape(draw_op::kind::rectangle, {point(x0, y0), point(x1, y1)}, c);
}

void window::draw_box(double x0, double y0, double x1, double y1, color c) {
  add_shape(draw_op::kind::box, {point(x0, y0), point(x1, y1)}, c);
}

void window::draw_filled_rectangle(double x0, double y0, double x1, double y1, color c) {
  add_shape(draw_op::kind::filled_rectangle, {point(x0, y0), point(x1, y1)}, c);
}

void window::draw_polygon(const polygon& p, color c) { draw_polygon(p.vertices(), c); }
void window::draw_filled_polygon(const polygon& p, color c) { draw_filled_polygon(p.vertices(), c); }

void window::draw_polygon(const std::vector<point>& vertices, color c) {
  add_shape(draw_op::kind::polygon, vertices, c);
}

void window::draw_filled_polygon(const std::vector<point>& vertices, color c) {
  add_shape(draw_op::kind::filled_polygon, vertices, c);
}

void window::draw_ctext(double x, double y, const std::string& text, color c) {
  draw_op op;
  op.what = draw_op::kind::ctext;
  op.pts = {point(x, y)};
  op.text = text;
  add(std::move(op), c);
}

pixrect* window::create_pixrect(const char* const* xpm) {
  if (xpm == nullptr || xpm[0] == nullptr) return nullptr;
  int w = 0, h = 0, colours = 0, cpp = 0;
  if (std::sscanf(xpm[0], "%d %d %d %d", &w, &h, &colours, &cpp) != 4) return nullptr;
  // A table with more than two characters per pixel is refused before the backend sees it.
  if (w < 1 || h < 1 || colours < 1 || cpp < 1 || cpp > 2) return nullptr;
  // Every line of the table must be there: header, colour lines and pixel rows.
  const long total = 1L + colours + h;
  for (long i = 0; i < total; ++i)
    if (xpm[i] == nullptr) return nullptr;
  // The backend may still refuse the table; null is returned and nothing is allocated.
  auto impl = impl_->make_pixrect(xpm);
  if (!impl) return nullptr;
  // The caller owns the image and releases it with del_pixrect.
  auto* p = new pixrect;
  p->width_ = w;
  p->height_ = h;
  p->impl_ = std::move(impl);
  return p;
}

void window::put_pixrect(double x, double y, const pixrect* p) {
  // A null image draws nothing.
  if (p == nullptr) return;
  draw_op op;
  op.what = draw_op::kind::pixrect;
  op.pts = {point(x, y)};
  op.image = p;
  add(std::move(op), -1);
}

void window::del_pixrect(pixrect* p) { delete p; }

int window::button(const std::string& label, action callback, const char*) {
  // Numbers count up from 0 across both kinds of button: a first action button gets 0 and a
  // following submenu button gets 1.
  bar_.push_back(action_entry(label, std::move(callback), bar_buttons_++));
  return bar_.back().number;
}

int window::button(const std::string& label, menu& m, const char*) {
  bar_.push_back(submenu_entry(label, m, bar_buttons_++));
  return bar_.back().number;
}

void window::make_menu_bar(int k) {
  menu_bar_ = true;
  impl_->make_menu_bar(k);
}

void window::disable_panel(bool disable) {
  panel_enabled_ = !disable;
  impl_->set_enabled(panel_enabled_);
}

void window::open_status_window(color bg, int height) {
  status_open_ = true;
  status_text_.clear();
  impl_->open_status(bg, height);
}

void window::set_status_string(const std::string& text) {
  status_text_ = text;
  impl_->set_status(text);
}

void window::close_status_window() {
  // A second close, or a close with no open strip, returns here and never reaches the backend.
  if (!status_open_) return;
  status_open_ = false;
  status_text_.clear();
  impl_->close_status();
}

void window::acknowledge(const std::string& text) { impl_->acknowledge(text); }
bool window::confirm(const std::string& text) { return impl_->confirm(text); }

int window::read_mouse(point& p) { return impl_->read_mouse(p.x, p.y); }
int window::read_mouse(double& x, double& y) { return impl_->read_mouse(x, y); }
int window::get_mouse(point& p) { return impl_->get_mouse(p.x, p.y); }
int window::get_mouse(double& x, double& y) { return impl_->get_mouse(x, y); }
void window::discard_presses() { impl_->discard_presses(); }
int window::get_event(int& val, double& x, double& y) { return impl_->get_event(val, x, y); }

// The region handler receives the rectangle the backend asks for; the plain one always repaints
// everything.
void window::handle_redraw(double x0, double y0, double x1, double y1) {
  if (region_redraw_) {
    region_redraw_(this, x0, y0, x1, y1);
  } else if (redraw_) {
    redraw_(this);
  }
}

void window::handle_redraw() {
  if (region_redraw_) {
    // The region form is given the whole current world area: after init(0, 100, 0) on a
    // 200-pixel-wide window, x runs from 0 to 100.
    region_redraw_(this, xmin(), ymin(), xmax(), ymax());
  } else if (redraw_) {
    redraw_(this);
  }
}

void window::handle_close() {
  if (delete_) {
    delete_(this);
  } else {
    // Without a delete handler the window is only hidden, and is_displayed turns false.
    close();
  }
}

void window::handle_coord(double x, double y) {
  if (coord_) coord_(this, x, y);
}

int read_event(window*& w, int& val, double& x, double& y) { return current_backend().read_event(w, val, x, y); }

// It still blocks and runs the handlers; only the window, value and position are thrown away.
int read_event() {
  window* w = nullptr;
  int val = 0;
  double x = 0.0, y = 0.0;
  return read_event(w, val, x, y);
}

}  // namespace kit
