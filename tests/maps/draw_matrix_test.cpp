// Rendering a matrix into a window: the XPM text the window kit receives, the image's place,
// the legend lines on standard output, and the pixels on the Qt backend's offscreen store.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/qt_backend.h"
#include "kit/qt_inspect.h"
#include "kit/scripted_backend.h"
#include "kit/window.h"
#include "maps/grid.h"
#include "maps/legend.h"
#include "maps/matrix.h"

namespace {

// Keeps the raw XPM table the window kit is handed (pixel rows with their NUL bytes), which
// the image itself does not keep once deleted.
struct captured_xpm {
  std::vector<std::string> lines;  // header, colour lines, then pixel rows of width * cpp bytes
  int width = 0, height = 0, colours = 0, cpp = 0;
};

class recording_window final : public kit::window_impl {
 public:
  recording_window(captured_xpm& out, int w, int h) : out_(out), w_(w), h_(h) {}
  void init(double, double, double, bool) override {}
  double xmin() const override { return 0; }
  double xmax() const override { return w_; }
  double ymin() const override { return 0; }
  double ymax() const override { return h_; }
  double scale() const override { return 1; }
  int pixel_width() const override { return w_; }
  int pixel_height() const override { return h_; }
  void display(int, int, kit::window*) override {}
  void close() override {}
  void raise() override {}
  void draw(const kit::draw_op& op) override {
    if (op.what == kit::draw_op::kind::pixrect) puts.push_back(op.pts.at(0));
  }
  void start_buffering() override {}
  void flush() override {}
  void flush(double, double, double, double) override {}
  void stop_buffering() override {}
  std::unique_ptr<kit::pixrect_impl> make_pixrect(const char* const* xpm) override {
    captured_xpm c;
    if (std::sscanf(xpm[0], "%d %d %d %d", &c.width, &c.height, &c.colours, &c.cpp) != 4) return nullptr;
    for (int i = 0; i <= c.colours; ++i) c.lines.emplace_back(xpm[i]);
    for (int t = 0; t < c.height; ++t) c.lines.emplace_back(xpm[1 + c.colours + t], size_t(c.width) * size_t(c.cpp));
    out_ = c;
    return std::make_unique<kit::pixrect_impl>();
  }
  void make_menu_bar(int) override {}
  void set_enabled(bool) override {}
  void open_status(kit::color, int) override {}
  void set_status(const std::string&) override {}
  void close_status() override {}
  void acknowledge(const std::string&) override {}
  bool confirm(const std::string&) override { return false; }
  int read_mouse(double&, double&) override { return kit::mouse_left; }
  int get_mouse(double&, double&) override { return kit::NO_BUTTON; }
  int get_event(int&, double&, double&) override { return kit::no_event; }

  std::vector<kit::point> puts;

 private:
  captured_xpm& out_;
  int w_, h_;
};

class recording_backend final : public kit::backend {
 public:
  std::unique_ptr<kit::window_impl> make_window(kit::window& w) override {
    auto impl = std::make_unique<recording_window>(xpm, w.requested_width(), w.requested_height());
    last = impl.get();
    return impl;
  }
  int read_event(kit::window*& w, int&, double&, double&) override {
    w = nullptr;
    return kit::no_event;
  }
  int open_panel(kit::panel&, kit::window*) override { return 0; }
  void panel_menu_changed(kit::panel&, int) override {}

  captured_xpm xpm;
  recording_window* last = nullptr;
};

// Installs a backend for the duration of a test.
class backend_guard {
 public:
  explicit backend_guard(kit::backend* b) : previous_(kit::install_backend(b)) {}
  ~backend_guard() { kit::install_backend(previous_); }

 private:
  kit::backend* previous_;
};

// Element (x, y) = 1 + x + 2y: under the legend below, item 2 + x + 2y (symbols a, b, c, d).
Rfn_MatrixT<double, double> quadrants() {
  Rfn_MatrixT<double, double> m(2, 2, 0.0);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 2; ++x) m.ref(x, y) = 1.0 + x + 2.0 * y;
  return m;
}
const Rfn_Legend quadrant_legend(false, 14, 0.0, 1.0);

// A palette colour's red, green and blue as the kit gives them.
struct rgb_of {
  int r = 0, g = 0, b = 0;
  std::string hex;
  unsigned packed = 0;
  explicit rgb_of(int index) {
    kit::color(index).get_rgb(r, g, b);
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", r, g, b);
    hex = text;
    packed = unsigned(r) << 16 | unsigned(g) << 8 | unsigned(b);
  }
};

// The legend's lines on standard output carry the palette's red, green and blue.
TEST(DrawMatrixTest, LegendLinesCarryThePaletteColours) {
  recording_backend rec;
  backend_guard guard(&rec);
  kit::window w(2, 2, "Map");
  testing::internal::CaptureStdout();
  Rfn_Grid().draw_matrix(w, Rfn_MatrixT<double, double>(1, 1, 0.0), Rfn_Legend(false, 14, 0.0, 1.0), 0, 0, 1, 1, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "r 0 g 0 b 0\n"          // black: below the range
            "r 128 g 128 b 128\n"    // grey3
            "r 175 g 175 b 175\n"    // grey2
            "r 220 g 220 b 220\n"    // grey1
            "r 255 g 255 b 230\n"    // ivory
            "r 128 g 0 b 255\n"      // violet
            "r 255 g 0 b 255\n"      // pink
            "r 0 g 255 b 255\n"      // cyan
            "r 0 g 128 b 128\n"      // green2
            "r 100 g 100 b 255\n"    // blue2
            "r 0 g 0 b 160\n"        // blue
            "r 128 g 0 b 0\n"        // brown
            "r 255 g 128 b 0\n"      // orange
            "r 255 g 255 b 0\n"      // yellow
            "r 0 g 255 b 0\n"        // green
            "r 255 g 0 b 0\n");      // red: overflow
}

TEST(DrawMatrixTest, WritesTheLegendAndTheFlippedRowsAsXpm) {
  recording_backend rec;
  backend_guard guard(&rec);
  kit::window w(300, 300, "Map");
  const Rfn_Grid grid;
  testing::internal::CaptureStdout();
  grid.draw_matrix(w, quadrants(), quadrant_legend, 0, 0, 299, 299, 0);
  const std::string out = testing::internal::GetCapturedStdout();

  // One line per legend item: black, the class colours, red.
  std::istringstream lines(out);
  std::vector<std::string> got;
  for (std::string l; std::getline(lines, l);) got.push_back(l);
  ASSERT_EQ(got.size(), 16u);
  for (int k = 0; k < 16; ++k) {
    const rgb_of c(quadrant_legend.items[k].colour);
    EXPECT_EQ(got[k], "r " + std::to_string(c.r) + " g " + std::to_string(c.g) + " b " + std::to_string(c.b));
    EXPECT_EQ(rec.xpm.lines[1 + k], std::string(1, ".#abcdefghijklmn"[k]) + " c #" + c.hex);
  }

  const captured_xpm& x = rec.xpm;
  ASSERT_EQ(x.lines.size(), 1u + 16 + 300);
  EXPECT_EQ(x.lines[0], "     300     300      16       1");
  // Element (0, 0) fills the lower-left 150 by 150 pixels: the bottom pixel rows come last.
  const std::string bottom = std::string(150, 'a') + std::string(150, 'b');
  const std::string top = std::string(150, 'c') + std::string(150, 'd');
  for (int t = 0; t < 300; ++t) ASSERT_EQ(x.lines[17 + t], t < 150 ? top : bottom) << "row from top " << t;
  ASSERT_EQ(rec.last->puts.size(), 1u);
  EXPECT_EQ(rec.last->puts[0], kit::point(0.0, 0.0));
}

TEST(DrawMatrixTest, OnlyTheRectangleIsClassified) {
  recording_backend rec;
  backend_guard guard(&rec);
  kit::window w(8, 6, "Map");
  Rfn_MatrixT<double, double> m(6, 8, 0.0);
  for (uint32_t i = 0; i < m.count; ++i) m.ref(i) = 100.0;  // overflow item: symbol 'n'
  testing::internal::CaptureStdout();
  Rfn_Grid().draw_matrix(w, m, quadrant_legend, 2, 1, 4, 2, 0);
  testing::internal::GetCapturedStdout();
  const captured_xpm& x = rec.xpm;
  ASSERT_EQ(x.lines.size(), 1u + 16 + 6);
  const std::string none(8, '\0');
  const std::string inside = std::string(2, '\0') + "nnn" + std::string(3, '\0');
  const std::string expected[6] = {none, none, none, inside, inside, none};  // rows 1 and 2 from the bottom
  for (int t = 0; t < 6; ++t) EXPECT_EQ(x.lines[17 + t], expected[t]) << t;

  // A rectangle reaching past the window is cut at its edge.
  testing::internal::CaptureStdout();
  Rfn_Grid().draw_matrix(w, m, quadrant_legend, 6, 4, 100, 100, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(rec.xpm.lines[17], std::string(6, '\0') + "nn");
  EXPECT_EQ(rec.xpm.lines[17 + 1], std::string(6, '\0') + "nn");
  EXPECT_EQ(rec.xpm.lines[17 + 2], none);
}

TEST(DrawMatrixTest, PutsOneImageThroughTheScriptedBackend) {
  kit::scripted_backend scripted;
  backend_guard guard(&scripted);
  kit::window w(300, 300, "Map");
  testing::internal::CaptureStdout();
  Rfn_Grid().draw_matrix(w, quadrants(), quadrant_legend, 0, 0, 299, 299, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 16);
  const auto& ops = kit::scripted_backend::display_list(w);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].what, kit::draw_op::kind::pixrect);
  EXPECT_EQ(ops[0].pts.at(0), kit::point(0.0, 0.0));
}

TEST(DrawMatrixTest, QuadrantColoursOnTheQtBackend) {
  const std::unique_ptr<kit::backend> qt = kit::make_qt_backend();
  backend_guard guard(qt.get());
  kit::window w(300, 300, "Map");
  w.draw_filled_rectangle(0, 0, 300, 300, kit::blue);
  testing::internal::CaptureStdout();
  Rfn_Grid().draw_matrix(w, quadrants(), quadrant_legend, 0, 0, 299, 299, 0);
  testing::internal::GetCapturedStdout();
  const QImage* image = kit::qt::shown_image(w);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->height(), 300);
  // Pixel (px, py) counted from the lower-left corner.
  const auto at = [&](int px, int py) { return image->pixel(px, 299 - py) & 0xffffffu; };
  const unsigned grey2 = rgb_of(kit::grey2).packed, grey1 = rgb_of(kit::grey1).packed;
  const unsigned ivory = rgb_of(kit::ivory).packed, violet = rgb_of(kit::violet).packed;
  const unsigned red = rgb_of(kit::red).packed;
  const struct {
    int px, py;
    unsigned rgb;
  } cases[] = {
      {0, 0, grey2},     {149, 149, grey2},   // element (0, 0), lower left
      {150, 0, grey1},   {299, 149, grey1},   // element (1, 0)
      {0, 150, ivory},   {149, 299, ivory},   // element (0, 1)
      {150, 150, violet}, {299, 299, violet},  // element (1, 1)
  };
  for (const auto& c : cases) EXPECT_EQ(at(c.px, c.py), c.rgb) << c.px << "," << c.py;

  // A partial rendering leaves the pixels outside its rectangle as they were.
  Rfn_MatrixT<double, double> high(2, 2, 100.0);  // overflow: red
  testing::internal::CaptureStdout();
  Rfn_Grid().draw_matrix(w, high, quadrant_legend, 100, 50, 199, 99, 0);
  testing::internal::GetCapturedStdout();
  image = kit::qt::shown_image(w);
  EXPECT_EQ(at(100, 50), red);
  EXPECT_EQ(at(199, 99), red);
  EXPECT_EQ(at(99, 50), grey2);
  EXPECT_EQ(at(200, 99), grey1);
  EXPECT_EQ(at(150, 100), grey1);
  EXPECT_EQ(at(150, 49), grey1);
}

}  // namespace
