#pragma once
// Map windows: one small window per kind of map (terrain heights, building clutter, coverage,
// user distribution), created when a map of its kind is first shown, showing one map object at a
// time (holding a reference to it), redrawing itself from that object, reading out the value
// under the mouse, and destroyed when the user closes it; the next show creates it again.
//
// A kind of map keeps one Rfn_MapWindow<Map> record in static storage. Map must offer
//   void ref();  void unref();                      // reference counting (unref may delete it)
//   void show(kit::window* w, bool full, std::uint32_t px0, std::uint32_t py0,
//             std::uint32_t px1, std::uint32_t py1); // the member's show operation
// and, for a member with a read-out,
//   std::string readout(const kit::window& w, double x, double y) const;  // text at world (x, y)
//
// The member's show operation calls begin_show() first (window creation and placement, the
// reference hand-over, world coordinates after a resize; it tells whether the display must be
// full), then draws its contents between start_buffering and stop_buffering and flushes.
//
// Each kind names its own handlers (terrain_window_redraw_region, terrain_window_close,
// terrain_window_coord, ...) and hands them to its record, which installs them on every window it
// creates; their bodies are the record's redraw_region, close and coord below. Of the kit's two
// redraw forms only the region form is installed: the later of the two installs wins, so a plain
// handler installed before it would never run.
//
// A window closed by the user is hidden at once and deleted later (at the next show of any map
// window, or by release_map_windows()), never inside its own close handler. The application calls
// release_map_windows() before the window system shuts down.
#include <cstdint>
#include <string>
#include <utility>

#include "kit/window.h"

class Rfn_Grid;
class Rfn_Legend;
template <class T, class S>
class Rfn_MatrixT;

// The handlers a kind of map window installs on its window.
struct Rfn_MapWindowHandlers {
  kit::window::region_redraw_handler redraw_region;
  kit::window::delete_handler close;
  kit::window::coord_handler coord;  // the read-out; none: the kit's coordinate display stays off
};

class Rfn_MapWindowBase {
 public:
  kit::window* map_window = nullptr;  // the window, or null when none exists
  bool displayed = false;             // the window has been shown on the screen
  int known_width = 0;                // pixel size at the last display
  int known_height = 0;

  explicit Rfn_MapWindowBase(Rfn_MapWindowHandlers handlers);
  virtual ~Rfn_MapWindowBase();
  Rfn_MapWindowBase(const Rfn_MapWindowBase&) = delete;
  Rfn_MapWindowBase& operator=(const Rfn_MapWindowBase&) = delete;

  // Deletes the window (if any) and lets go of the shown object.
  void release();

 protected:
  virtual void let_go_of_shown() = 0;
  // Creates the window (steps common to every member, the kind's handlers installed) if there
  // is none, and displays it at the top right of the screen if it has not been displayed; true
  // when it was created. A window that was already shown comes to the front where the user left
  // it when to_front: a new picture must not stay hidden behind the main window.
  bool ensure_window(const char* caption, bool to_front);
  // After a change of the window's pixel size: remembers it and resets the world coordinates
  // to one unit per pixel; true when that happened.
  bool refit_to_size();
  // The close handler's steps on the window: hide it, drop its pending events, hand it over for
  // deletion after the handler has returned, clear the record.
  void close_window();
  // Clamps a world rectangle to the window's pixels.
  void clamp_region(double x0, double y0, double x1, double y1, std::uint32_t& px0, std::uint32_t& py0,
                    std::uint32_t& px1, std::uint32_t& py1) const;

 private:
  Rfn_MapWindowHandlers handlers_;
};

// Deletes every map window (closed ones waiting for deletion included) and lets go of the shown
// objects. Call before the window system shuts down.
void release_map_windows();

// The view of a raster map (the block of cells its window shows) along one axis: moves a0..a1
// inside 0..n-1 keeping its width a1 - a0 when it fits; a range wider than the raster ends as
// the whole raster.
void fit_view_range(std::int32_t& a0, std::int32_t& a1, std::int32_t n);
// The range of 2 * radius cells around cell `centre` along one axis of a raster of n cells
// (centre - radius .. centre + radius - 1), moved inside 0..n-1 keeping its width as
// fit_view_range does. Worked in 64 bits, so any radius is safe: a range wider than the raster
// is the whole raster. A radius below 1 counts as 1.
void range_around(std::int32_t centre, std::int64_t radius, std::int32_t n, std::int32_t& a0, std::int32_t& a1);
// The cell under the mouse along one axis of a raster map's window: trunc(shown * (mouse /
// pixels)) + first, with shown cells of the view starting at cell first over pixels pixels,
// clamped to the raster's cells 0..n-1.
std::uint32_t readout_cell(double mouse, double pixels, std::int32_t shown, std::int32_t first, std::uint32_t n);

// Draws the block of a raster map's view (row 0 at the bottom) through the legend between
// start_buffering and stop_buffering: with full the whole window (filled white first when
// clear_first), else the pixel rectangle px0..px1 by py0..py1; flushes what was drawn.
void draw_raster_block(kit::window& w, const Rfn_Grid& cells, const Rfn_MatrixT<double, double>& block,
                       const Rfn_Legend& legend, bool full, bool clear_first, std::uint32_t px0, std::uint32_t py0,
                       std::uint32_t px1, std::uint32_t py1);

template <class Map>
class Rfn_MapWindow final : public Rfn_MapWindowBase {
 public:
  Map* shown = nullptr;  // the object the window shows (one reference held), or null

  // caption: the window's frame label; readout_dx: the read-out text is centred at
  // (width - readout_dx, height - 40); handlers: the kind's named handlers, installed on its
  // windows.
  Rfn_MapWindow(const char* caption, int readout_dx, Rfn_MapWindowHandlers handlers)
      : Rfn_MapWindowBase(std::move(handlers)), caption_(caption), readout_dx_(readout_dx) {}
  ~Rfn_MapWindow() override = default;

  // Steps before the member draws: the window exists and is displayed, map is the shown object
  // (holding a reference), and the world coordinates fit the window. Returns full, or true when
  // the window was created or resized. A show made by the program (a draw command) brings an
  // existing window to the front; the window's own redraws (resizes, exposures) do not.
  bool begin_show(Map* map, bool full) {
    if (ensure_window(caption_, !redrawing_)) full = true;
    if (shown != map) {
      Map* old = shown;
      shown = map;
      if (map != nullptr) map->ref();
      if (old != nullptr) old->unref();
    }
    if (refit_to_size()) full = true;
    return full;
  }

  // What the kind's handlers do. Each acts only for the record's present window: a window the user
  // closed waits for its deletion and may still be asked to redraw, read out or close, and acting
  // then would draw on (or close) the new window, or delete the closed one inside its own handler.
  // The plain redraw: the shown object in full.
  void redraw(kit::window* w) {
    if (shown == nullptr || w != map_window) return;
    const redrawing_scope scope(redrawing_);
    shown->show(map_window, true, 0, 0, 0, 0);
  }
  // The region redraw: the world rectangle clamped to the window's pixels, shown in part.
  void redraw_region(kit::window* w, double x0, double y0, double x1, double y1) {
    if (shown == nullptr || map_window == nullptr || w != map_window) return;
    std::uint32_t px0, py0, px1, py1;
    clamp_region(x0, y0, x1, y1, px0, py0, px1, py1);
    const redrawing_scope scope(redrawing_);
    shown->show(map_window, false, px0, py0, px1, py1);
  }
  // The close: the window hidden, drained and handed over for deletion; the shown object let go.
  void close(kit::window* w) {
    if (w != map_window) return;  // already closed
    close_window();
    let_go_of_shown();
  }
  // The read-out of the object under the mouse at world (x, y).
  void coord(kit::window* w, double x, double y) {
    if constexpr (requires(const Map& m, const kit::window& v) { m.readout(v, x, y); }) {
      if (shown == nullptr || map_window == nullptr || w != map_window) return;
      map_window->set_text_mode(kit::text_mode::opaque);
      map_window->draw_ctext(map_window->width() - readout_dx_, map_window->height() - 40,
                             shown->readout(*map_window, x, y));
    }
  }

 protected:
  void let_go_of_shown() override {
    Map* old = shown;
    shown = nullptr;
    if (old != nullptr) old->unref();
  }

 private:
  // Marks a show as the window's own redraw while it runs (a show may nest in another).
  class redrawing_scope {
   public:
    explicit redrawing_scope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~redrawing_scope() { flag_ = was_; }
    redrawing_scope(const redrawing_scope&) = delete;
    redrawing_scope& operator=(const redrawing_scope&) = delete;

   private:
    bool& flag_;
    bool was_;
  };

  const char* caption_;
  int readout_dx_;
  bool redrawing_ = false;  // inside the window's own redraw handler
};
