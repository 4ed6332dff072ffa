// The Qt backend of the window kit under the offscreen platform: drawing reaches the backing
// store at the right pixels, buffering holds it back until flush, modal boxes and panels return
// what a (timer-driven) user answered, and the polling calls never wait.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QValidator>
#include <QWindow>
#include <chrono>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <qpa/qwindowsysteminterface.h>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "kit/backend.h"
#include "kit/display.h"
#include "kit/panel.h"
#include "kit/qt_backend.h"
#include "kit/qt_inspect.h"
#include "kit/window.h"
#include "support/qt_user.h"

namespace kit {
namespace {

// A dialog with an integer and a real field, "Ok" (the focus button) and "Cancel".
struct number_dialog {
  int whole;
  double real;
  panel p{"Numbers"};
  number_dialog(int w, double r) : whole(w), real(r) {
    p.int_item("Whole: ", whole);
    p.double_item("Real: ", real);
    p.fbutton("Ok", 0);
    p.button("Cancel", 1);
  }
};

class QtBackend : public QtBackendTest {
 protected:
  // Shown colour at a world point of w, as 0xRRGGBB.
  static unsigned rgb_at(const window& w, double x, double y) {
    const QImage* image = qt::shown_image(w);
    const double px = (x - w.xmin()) * w.scale();
    const double py = w.height() - (y - w.ymin()) * w.scale();
    return image->pixel(int(px), int(py)) & 0xffffffu;
  }

  static void press(QWidget* dialog, const char* label) { press_button(dialog, label); }

  static void click(const window& w, QPointF pixel, Qt::MouseButton button) {
    QWidget* area = qt::drawing_area(w);
    QMouseEvent e(QEvent::MouseButtonPress, pixel, area->mapToGlobal(pixel), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &e);
  }

  // Types the characters into the field, a key press and release each.
  static void type(QWidget* field, const char* keys) {
    for (const char* c = keys; *c != '\0'; ++c) {
      const QString text = QString(QLatin1Char(*c));
      const auto key = Qt::Key(text.toUpper().at(0).unicode());
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
      QCoreApplication::sendEvent(field, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
      QCoreApplication::sendEvent(field, &release);
    }
  }
};

TEST_F(QtBackend, DrawingLandsAtItsWorldPositionInPaletteColours) {
  window w(200, 100, "Drawing");
  w.init(0, 100, 0);  // 2 pixels per world unit, y from 0 to 50
  ASSERT_DOUBLE_EQ(w.ymax(), 50.0);
  w.draw_filled_rectangle(10, 10, 30, 20, red);
  w.draw_box(60, 30, 70, 40, grey1);
  w.set_node_width(8);
  w.draw_node(85, 10, green);
  w.draw_segment(0, 45, 100, 45, blue);

  EXPECT_EQ(rgb_at(w, 20, 15), 0xff0000u);
  EXPECT_EQ(rgb_at(w, 5, 15), 0xffffffu);   // left of the rectangle: background
  EXPECT_EQ(rgb_at(w, 20, 25), 0xffffffu);  // above it
  EXPECT_EQ(rgb_at(w, 65, 35), 0xdcdcdcu);
  EXPECT_EQ(rgb_at(w, 85, 10), 0x00ff00u);
  EXPECT_EQ(rgb_at(w, 50, 45), 0x0000a0u);

  // Erasing init fills with the background colour.
  w.set_bg_color(ivory);
  w.init(0, 100, 0, 0, true);
  EXPECT_EQ(rgb_at(w, 20, 15), 0xffffe6u);
}

TEST_F(QtBackend, BufferedDrawingReachesTheScreenOnlyThroughFlush) {
  window w(100, 100, "Buffer");  // world = pixels
  w.start_buffering();
  w.draw_filled_rectangle(0, 0, 100, 100, black);
  EXPECT_EQ(rgb_at(w, 50, 50), 0xffffffu);
  w.flush_buffer(10, 10, 20, 20);  // only that rectangle (and its edge pixels)
  EXPECT_EQ(rgb_at(w, 15, 15), 0x000000u);
  EXPECT_EQ(rgb_at(w, 50, 50), 0xffffffu);
  w.flush_buffer();
  EXPECT_EQ(rgb_at(w, 50, 50), 0x000000u);
  w.stop_buffering();
  w.draw_filled_rectangle(40, 40, 60, 60, yellow);  // unbuffered: at once
  EXPECT_EQ(rgb_at(w, 50, 50), 0xffff00u);
}

TEST_F(QtBackend, PixrectLeavesEmptyPixelsUntouched) {
  window w(100, 100, "Image");
  w.draw_filled_rectangle(0, 0, 100, 100, blue);
  // 4 x 2 pixels, two characters per pixel: red, a "None" pixel, green, and a NUL pixel
  // (a pixel the image does not cover).
  std::string top = "r.  g.r.";
  std::string bottom = std::string("r.g.", 4) + std::string("\0\0", 2) + "r.";
  const char* xpm[] = {"4 2 3 2", "r. c #ff0000", "g. c #00ff00", "   c None", top.c_str(), bottom.data(), nullptr};
  pixrect* p = w.create_pixrect(xpm);
  ASSERT_NE(p, nullptr);
  w.put_pixrect(10, 20, p);  // lower-left corner at pixel column 10, rows 20 and 21 above the bottom
  w.del_pixrect(p);
  const QImage& image = *qt::shown_image(w);
  const auto at = [&](int col, int row_from_bottom) { return image.pixel(col, 99 - row_from_bottom) & 0xffffffu; };
  EXPECT_EQ(at(10, 21), 0xff0000u);
  EXPECT_EQ(at(11, 21), 0x0000a0u);  // None
  EXPECT_EQ(at(12, 21), 0x00ff00u);
  EXPECT_EQ(at(13, 21), 0xff0000u);
  EXPECT_EQ(at(10, 20), 0xff0000u);
  EXPECT_EQ(at(11, 20), 0x00ff00u);
  EXPECT_EQ(at(12, 20), 0x0000a0u);  // NUL
  EXPECT_EQ(at(13, 20), 0xff0000u);
  EXPECT_EQ(at(14, 20), 0x0000a0u);  // right of the image

  const char* malformed[] = {"4 two 3 2", nullptr};
  EXPECT_EQ(w.create_pixrect(malformed), nullptr);
}

TEST_F(QtBackend, ShowingAndResizingRunTheRedrawHandlerAndKeepTheWorldRange) {
  window w(100, 100, "Resize");
  w.init(0, 10, 0);
  int redraws = 0;
  w.set_redraw([&](window*) { ++redraws; });
  w.display(place_min, place_min);
  EXPECT_EQ(redraws, 1);
  qt::drawing_area(w)->resize(200, 150);
  EXPECT_EQ(redraws, 2);
  EXPECT_EQ(w.width(), 200);
  EXPECT_DOUBLE_EQ(w.xmax(), 10.0);
  EXPECT_DOUBLE_EQ(w.ymax(), 7.5);
}

// A redraw handler or a read-out that runs out of memory runs inside the window system's event
// handling, which no exception may cross: the picture stays as far as it got, and the window
// goes on taking events.
TEST_F(QtBackend, HandlersThatRunOutOfMemoryLeaveNoExceptionToTheWindowSystem) {
  window w(100, 100, "Starved");
  w.init(0, 10, 0);
  int redraws = 0, readouts = 0;
  w.set_redraw([&](window*) {
    if (++redraws > 1) throw std::bad_alloc();
  });
  w.set_coord_handler([&](window*, double, double) {
    ++readouts;
    throw std::bad_alloc();
  });
  w.display(place_min, place_min);
  QWidget* area = qt::drawing_area(w);
  EXPECT_NO_THROW(area->resize(200, 150));
  EXPECT_NO_THROW(area->resize(120, 90));
  EXPECT_EQ(redraws, 3);
  const QPointF pixel(10, 10);
  QMouseEvent move(QEvent::MouseMove, pixel, area->mapToGlobal(pixel), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  EXPECT_NO_THROW(QCoreApplication::sendEvent(area, &move));
  EXPECT_NO_THROW(QCoreApplication::sendEvent(area, &move));
  EXPECT_EQ(readouts, 2);
}

TEST_F(QtBackend, StatusStripCoversTheBottomOfTheDrawingAreaUntilClosed) {
  window w(200, 100, "Status");
  w.draw_filled_rectangle(0, 0, 200, 100, black);
  w.display(place_min, place_min);
  w.open_status_window(ivory, 17);
  w.set_status_string(" Reading terrain file \\red terrain.map");
  const auto shown = [&](int row) { return qt::drawing_area(w)->grab().toImage().pixel(2, row) & 0xffffffu; };
  EXPECT_EQ(shown(99), 0xffffe6u);
  EXPECT_EQ(shown(100 - 17), 0xffffe6u);
  EXPECT_EQ(shown(100 - 18), 0x000000u);
  EXPECT_EQ(rgb_at(w, 2, 1), 0x000000u);  // the strip lies over the picture, not in it
  w.close_status_window();
  EXPECT_EQ(shown(99), 0x000000u);
}

TEST_F(QtBackend, AcknowledgeAndConfirmReturnTheAnswer) {
  window w(100, 100, "Boxes");
  w.display(place_center, place_center);
  when_modal([](QWidget* box) { press(box, "OK"); });
  w.acknowledge("\\bf Done\\rm\\n second line");

  struct answer {
    const char* button;  // null: closed without an answer
    bool expected;
  };
  for (const answer& a : {answer{"YES", true}, answer{"NO", false}, answer{nullptr, false}}) {
    when_modal([a](QWidget* box) {
      if (a.button) {
        press(box, a.button);
      } else {
        box->close();
      }
    });
    EXPECT_EQ(w.confirm("Do you want to stop the search?"), a.expected) << (a.button ? a.button : "closed");
  }
}

TEST_F(QtBackend, MessageTextShowsTheEscapesAsColoursFontsAndLinesInUtf8) {
  window w(100, 100, "Escapes");
  w.display(place_center, place_center);
  QString html;
  when_modal([&html](QWidget* box) {
    for (QLabel* l : box->findChildren<QLabel*>())
      if (l->textFormat() == Qt::RichText) html = l->text();
    press(box, "OK");
  });
  w.acknowledge("\\red Caf\xc3\xa9\\blue  is \\it open\\rm\\nnext");
  QTextDocument doc;
  doc.setHtml(html);
  EXPECT_EQ(doc.toPlainText(), QString::fromUtf8("Caf\xc3\xa9 is open\nnext"));
  const auto format_of = [&doc](const QString& word) {
    QTextCursor c = doc.find(word);
    return c.charFormat();
  };
  EXPECT_EQ(format_of(QString::fromUtf8("Caf\xc3\xa9")).foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(format_of("is").foreground().color(), QColor(0, 0, 160));
  EXPECT_TRUE(format_of("open").fontItalic());
  EXPECT_FALSE(format_of("next").fontItalic());
  EXPECT_EQ(format_of("next").fontWeight(), QFont::Bold) << "message text is set in bold";
}

TEST_F(QtBackend, PanelReturnsThePressedButtonAndTheEditedValues) {
  int count = 7;
  double untouched = 0.1 + 0.2;  // 0.30000000000000004: shown as 0.3, must come back exact
  double edited = 1.5;
  std::string name = "bs.dtx";
  int model = 0;
  bool street = false;
  panel p("Parameters");
  p.text_item("\\bf Edit\\rm the values");
  p.int_item("Count: ", count);
  p.double_item("Untouched: ", untouched);
  p.double_item("Edited: ", edited);
  p.string_item("Name: ", name);
  p.choice_item("Model: ", model, "Simple", "XiaBertoni");
  p.bool_item("Street: ", street);
  p.fbutton("Ok", 0);
  p.button("Cancel", 1);
  p.button("Reset", 2);

  when_modal([](QWidget* d) {
    d->findChild<QLineEdit*>("Count: ")->setText("12");
    d->findChild<QLineEdit*>("Edited: ")->setText("-2.25");
    d->findChild<QLineEdit*>("Name: ")->setText(QString::fromUtf8("caf\xc3\xa9.dtx"));
    d->findChild<QWidget*>("Model: ")->findChildren<QRadioButton*>().at(1)->setChecked(true);
    d->findChild<QCheckBox*>("Street: ")->setChecked(true);
    press(d, "Cancel");  // items are written back whatever the button
  });
  EXPECT_EQ(p.open(), 1);
  EXPECT_EQ(count, 12);
  EXPECT_EQ(untouched, 0.1 + 0.2);
  EXPECT_EQ(edited, -2.25);
  EXPECT_EQ(name, "caf\xc3\xa9.dtx");
  EXPECT_EQ(model, 1);
  EXPECT_TRUE(street);

  // Reopened, the panel shows the variables as they are now; bad numbers leave them alone;
  // closing the dialog returns a number no button has.
  when_modal([](QWidget* d) {
    EXPECT_EQ(d->findChild<QLineEdit*>("Count: ")->text(), "12");
    // Typing is kept to numbers: an int in range, a finite real in C notation.
    struct Typed {
      const char* field;
      const char* text;
      bool acceptable;
    };
    for (const Typed& t : {Typed{"Count: ", "-42", true}, Typed{"Count: ", "1.5", false},
                           Typed{"Count: ", "2147483648", false}, Typed{"Count: ", "abc", false},
                           Typed{"Edited: ", "-1.5e3", true}, Typed{"Edited: ", "inf", false},
                           Typed{"Edited: ", "nan", false}, Typed{"Edited: ", "1,5", false}}) {
      QString text = QString::fromLatin1(t.text);
      int pos = 0;
      const QValidator* v = d->findChild<QLineEdit*>(t.field)->validator();
      ASSERT_NE(v, nullptr) << t.field;
      EXPECT_EQ(v->validate(text, pos) == QValidator::Acceptable, t.acceptable) << t.field << t.text;
    }
    d->findChild<QLineEdit*>("Count: ")->setText("twelve");
    d->close();
  });
  EXPECT_EQ(p.open(), panel::closed_result);
  EXPECT_EQ(count, 12);
}

// A number field refuses the keystroke that would take its number beyond what the bound variable
// holds, as it refuses letters; a button then stores in each variable what its field showed.
TEST_F(QtBackend, NumberFieldsRefuseTheKeystrokeBeyondTheirRange) {
  struct Typed {
    const char* keys;
    const char* shown;
  };
  struct Case {
    Typed integer;
    int integer_value;
    Typed real;
    double real_value;
  };
  const int int_min = std::numeric_limits<int>::min();
  const std::vector<Case> cases = {
      {{"9999999999", "999999999"}, 999999999, {"1e400", "1e40"}, 1e40},
      {{"2147483647", "2147483647"}, 2147483647, {"1e308", "1e308"}, 1e308},
      {{"-2147483648", "-2147483648"}, int_min, {"-1e400", "-1e40"}, -1e40},
      {{"2147483648", "214748364"}, 214748364, {"1.8e308", "1.8e30"}, 1.8e30},
      {{"-2147483649", "-214748364"}, -214748364, {"1e-400", "1e-400"}, 0.0},  // underflows to zero
      {{"+007", "+007"}, 7, {"-.5e-3", "-.5e-3"}, -.5e-3},
      {{" 1 2", "12"}, 12, {"3.", "3."}, 3.0},
      {{"0x10", "010"}, 10, {"0x1p4", "014"}, 14.0},
      {{"-0", "-0"}, 0, {"-inf5", "-5"}, -5.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.integer.keys) + " / " + c.real.keys);
    number_dialog n(5, 0.5);
    when_modal([&c](QWidget* d) {
      const auto type_into = [d](const char* field, const Typed& typed) {
        auto* edit = d->findChild<QLineEdit*>(field);
        ASSERT_NE(edit, nullptr) << field;
        edit->clear();
        type(edit, typed.keys);
        EXPECT_EQ(edit->text().toStdString(), typed.shown) << field;
      };
      type_into("Whole: ", c.integer);
      type_into("Real: ", c.real);
      press(d, "Ok");  // also after a failed check: the dialog closes
    });
    EXPECT_EQ(n.p.open(), 0);
    EXPECT_EQ(n.whole, c.integer_value);
    EXPECT_EQ(n.real, c.real_value);
  }
}

// What a number field calls a complete number the panel stores; what the field lets the user go
// on typing (no digit yet, a lone sign, an exponent without digits) the panel does not take.
TEST_F(QtBackend, NumberFieldsCallCompleteWhatThePanelStores) {
  constexpr QValidator::State ok = QValidator::Acceptable;
  constexpr QValidator::State partial = QValidator::Intermediate;
  constexpr QValidator::State refused = QValidator::Invalid;
  struct Case {
    const char* text;
    QValidator::State integer;
    QValidator::State real;
  };
  const std::vector<Case> cases = {
      {"", partial, partial},
      {"-", partial, partial},
      {"+", partial, partial},
      {".", refused, partial},
      {"-.", refused, partial},
      {"1e", refused, partial},
      {"1e-", refused, partial},
      {"-.5E+", refused, partial},
      {"1.", refused, ok},
      {"+007", ok, ok},
      {"2147483647", ok, ok},
      {"-2147483648", ok, ok},
      {"2147483648", refused, ok},
      {"-99999999999999999999", refused, ok},  // beyond a long too
      {"1e308", refused, ok},
      {"1e-400", refused, ok},  // underflows to zero: still a number
      {"1.8e308", refused, refused},
      {"-1e400", refused, refused},
      {" 12", refused, refused},  // blanks around the number: the panel takes them, a field does not
      {"12 ", refused, refused},
      {"0x1p4", refused, refused},
      {"inf", refused, refused},
      {"-Infinity", refused, refused},
      {"nan", refused, refused},
      {"1,5", refused, refused},
  };
  number_dialog n(5, 0.5);
  when_modal([&cases](QWidget* d) {
    const auto check = [&cases, d] {
      const auto* whole_field = d->findChild<QLineEdit*>("Whole: ");
      const auto* real_field = d->findChild<QLineEdit*>("Real: ");
      ASSERT_TRUE(whole_field && whole_field->validator() && real_field && real_field->validator());
      for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int stored_whole = 5;
        double stored_real = 0.5;
        panel stores("Stores");
        const int w = stores.int_item("Whole: ", stored_whole);
        const int r = stores.double_item("Real: ", stored_real);
        for (const auto& [field, v, expected, item] : {std::tuple{"whole", whole_field->validator(), c.integer, w},
                                                        std::tuple{"real", real_field->validator(), c.real, r}}) {
          QString text = QString::fromLatin1(c.text);
          int pos = int(text.size());
          const QValidator::State state = v->validate(text, pos);
          EXPECT_EQ(state, expected) << field;
          // A refused text never stays in a field: the panel may take it or not.
          if (state != refused) {
            EXPECT_EQ(stores.write_item(item, c.text), state == ok) << field;
          }
        }
      }
    };
    check();
    press(d, "Ok");  // also after a failed check: the dialog closes
  });
  EXPECT_EQ(n.p.open(), 0);
}

TEST_F(QtBackend, StringItemCallbackCanReplaceTheLists) {
  std::string dir = "/";
  std::string file = "a.dtx";
  panel p("Load");
  int file_item = -1;
  std::vector<std::string> seen;
  p.string_item("Directory: ", dir, {"/", "/data/"}, 10, [&](const std::string& text) {
    seen.push_back(text);
    p.set_menu(file_item, {text + "x.dtx", text + "y.dtx"}, 10);
  });
  file_item = p.string_item("File name: ", file, {"a.dtx"}, 10);
  p.fbutton("Load", 1);
  p.button("Cancel", 2);

  when_modal([](QWidget* d) {
    d->findChild<QComboBox*>("Directory: ")->setCurrentIndex(1);
    auto* files = d->findChild<QComboBox*>("File name: ");
    EXPECT_EQ(files->count(), 2);
    EXPECT_EQ(files->itemText(1), "/data/y.dtx");
    EXPECT_EQ(files->currentText(), "a.dtx");  // the typed text stays
    files->setCurrentIndex(0);
    press(d, "Load");
  });
  EXPECT_EQ(p.open(), 1);
  EXPECT_EQ(dir, "/data/");
  EXPECT_EQ(file, "/data/x.dtx");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "/data/");
}

// Return in any field presses the focus button, also when it is not the first button, and the
// typed text is written back.
TEST_F(QtBackend, ReturnInAnyFieldPressesTheFocusButton) {
  for (const char* field : {"Directory: ", "File name: ", "Count: "}) {
    SCOPED_TRACE(field);
    std::string dir = "/", file = "a.dtx";
    int count = 1;
    panel p("Load");
    p.string_item("Directory: ", dir, {"/", "/data/"}, 10);
    p.string_item("File name: ", file);
    p.int_item("Count: ", count);
    p.button("Up", 0);
    p.fbutton("Load", 1);
    p.button("Cancel", 2);
    when_modal([field](QWidget* d) {
      QWidget* w = d->findChild<QWidget*>(field);
      ASSERT_NE(w, nullptr);
      if (auto* box = qobject_cast<QComboBox*>(w)) w = box->lineEdit();
      auto* edit = qobject_cast<QLineEdit*>(w);
      ASSERT_NE(edit, nullptr);
      edit->setFocus();
      edit->setText(QStringLiteral("7"));
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QCoreApplication::sendEvent(edit, &press);
      if (d->isVisible()) d->close();  // Return pressed nothing: fail, never hang
    });
    EXPECT_EQ(p.open(), 1);
    EXPECT_EQ(std::string(field) == "Directory: " ? dir : std::string(field) == "File name: " ? file
                                                                                         : std::to_string(count),
              "7");
  }
}

// Keys in a dialog land where the user put them and press the button the user means: typing over
// a selection in a field whose list its callback replaces on every "/" (the file dialog's
// directory field), Return from a field whatever its text shows selected or completed, and Return
// on a button that has the keyboard focus.
TEST_F(QtBackend, KeysInADialogLandWhereTheUserPutsThem) {
  const keystroke home{Qt::Key_Home}, end{Qt::Key_End}, left{Qt::Key_Left}, shift_left{Qt::Key_Left, Qt::ShiftModifier},
      back{Qt::Key_Backspace}, tab{Qt::Key_Tab}, ret{Qt::Key_Return}, select_all{Qt::Key_A, Qt::ControlModifier};
  const auto keys = [](std::initializer_list<std::vector<keystroke>> parts) {
    std::vector<keystroke> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Case {
    const char* what;
    const char* field;  // clicked into first
    std::vector<keystroke> keys;
    int pressed;
    const char* directory;
    const char* file;
  };
  const std::vector<Case> cases = {
      {"type over two selected letters of the directory", "Directory: ",
       keys({{end, left, shift_left, shift_left}, typed("tdir"), {ret}}), 1, "/data/tdir/", "terrain.map"},
      {"two BackSpaces before the closing /", "Directory: ", keys({{end, left, back, back, ret}}), 1, "/data//",
       "terrain.map"},
      {"Tab into the file name, Return", "Directory: ", {tab, ret}, 1, "/data/ab/", "terrain.map"},
      {"select all in the file name, Return", "File name: ", {select_all, ret}, 1, "/data/ab/", "terrain.map"},
      {"a completion proposed in the file name, Return", "File name: ", keys({{select_all}, typed("ta"), {ret}}),
       1, "/data/ab/", "tall.map"},
      {"the cursor away from the end and back, twice, then a completion proposed", "File name: ",
       keys({{home, end, home, end, select_all}, typed("te"), {ret}}), 1, "/data/ab/", "terrain.map"},
      {"an edit in the middle of the directory, then a completion proposed at its end", "Directory: ",
       keys({{end, left, back}, typed("b"), {select_all}, typed("/d"), {ret}}), 1, "/data/", "terrain.map"},
      {"Tab to Up, Return", "File name: ", {tab, ret}, 0, "/data/ab/", "terrain.map"},
      {"Tab to Cancel, Return", "File name: ", {tab, tab, tab, ret}, 2, "/data/ab/", "terrain.map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = "/data/ab/", file = "terrain.map";
    panel p("Load terrain");
    int file_item = -1;
    const int dir_item = p.string_item("Directory: ", dir, {"/", "/data/"}, 10, [&](const std::string& text) {
      if (text.empty() || text.back() != '/') return;
      p.set_menu(dir_item, {"/", "/data/", text}, 10);
      p.set_menu(file_item, {"terrain.map", "tall.map"}, 10);
    });
    file_item = p.string_item("File name: ", file, {"terrain.map", "tall.map"}, 10);
    p.button("Up", 0);
    p.fbutton("Load", 1);
    p.button("Cancel", 2);
    when_modal([&c](QWidget* d) {
      make_active(d);
      auto* field = d->findChild<QComboBox*>(c.field);
      ASSERT_NE(field, nullptr);
      field->setFocus(Qt::MouseFocusReason);
      press_keys(d, c.keys);
      if (d->isVisible()) d->close();  // Return pressed nothing: fail, never hang
    });
    EXPECT_EQ(p.open(), c.pressed);
    EXPECT_EQ(dir, c.directory);
    EXPECT_EQ(file, c.file);
  }

  // A question: Return presses the first button, or the one Tab moved the focus to.
  for (const auto& [moves, yes] : {std::pair{std::vector<keystroke>{ret}, true}, {{tab, ret}, false}}) {
    SCOPED_TRACE(yes ? "Return" : "Tab, Return");
    window w(200, 100, "Main");
    w.display(place_min, place_min);
    when_modal([moves = moves](QWidget* box) {
      make_active(box);
      press_keys(box, moves);
      if (box->isVisible()) box->close();
    });
    EXPECT_EQ(w.confirm("Do you want to stop the search?"), yes);
  }
}

// A dialog opens with the keyboard focus in its first field, or in the one the panel names, so
// that what the user types at once lands there, blanks included; without a field, on its focus
// button. Opened again (as after "Up", "Reset" or a refused value) it has the focus where the user
// left it: on the button pressed, by key or by click, or in the item from which Return pressed
// the focus button.
TEST_F(QtBackend, ADialogOpensInItsFirstFieldAndAgainWhereTheUserLeftTheFocus) {
  const keystroke tab{Qt::Key_Tab}, backtab{Qt::Key_Backtab, Qt::ShiftModifier}, ret{Qt::Key_Return},
      space{Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")};
  const auto then = [](std::vector<keystroke> keys, keystroke k) {
    keys.push_back(k);
    return keys;
  };
  struct Case {
    const char* what;
    bool fields;                  // "Name: " and "Count: " before the choice "Model: "
    bool names_count;             // the panel names "Count: " as the field to open in
    const char* first;            // the focus when the dialog opens
    std::vector<keystroke> keys;  // then pressed
    const char* click;            // or the button clicked
    int pressed;
    const char* again;            // the focus when the dialog opens again
    keystroke key_again;          // then pressed
    int pressed_again;
    const char* name;             // the name stored
  };
  const std::vector<Case> cases = {
      {"a name typed at once, Return", true, false, "Name: ", then(typed("my as.dat"), ret), nullptr, 1, "Name: ",
       ret, 1, "my as.dat"},
      {"Return from the second field", true, false, "Name: ", {tab, ret}, nullptr, 1, "Count: ", ret, 1, "as.dat"},
      {"Return on the choice", true, false, "Name: ", {tab, tab, ret}, nullptr, 1, "XiaBertoni", ret, 1, "as.dat"},
      {"Tab to Up, Space", true, false, "Name: ", {tab, tab, tab, space}, nullptr, 0, "Up", space, 0, "as.dat"},
      {"Shift+Tab to Reset, Space", true, false, "Name: ", {backtab, space}, nullptr, 3, "Reset", space, 3, "as.dat"},
      {"Tab to Reset, Return", true, false, "Name: ", {tab, tab, tab, tab, tab, tab, ret}, nullptr, 3, "Reset", ret,
       3, "as.dat"},
      {"a click on Up", true, false, "Name: ", {}, "Up", 0, "Up", space, 0, "as.dat"},
      {"the field the panel names", true, true, "Count: ", {ret}, nullptr, 1, "Count: ", ret, 1, "as.dat"},
      {"no field", false, false, "Ok", {space}, nullptr, 1, "Ok", space, 1, "as.dat"},
      {"no field, a click on Reset", false, false, "Ok", {}, "Reset", 3, "Reset", space, 3, "as.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = "as.dat";
    int count = 3, model = 1;
    panel p("Focus");
    p.text_item("Parameters\\n");
    if (c.fields) {
      p.string_item("Name: ", name, {"as.dat", "bs.dtx"}, 10);
      const int count_item = p.int_item("Count: ", count);
      if (c.names_count) p.set_focus_item(count_item);
    }
    p.choice_item("Model: ", model, "Simple", "XiaBertoni");
    p.button("Up", 0);
    p.fbutton("Ok", 1);
    p.button("Cancel", 2);
    p.button("Reset", 3);
    const auto visit = [](const char* focus, const std::vector<keystroke>& keys, const char* click) {
      when_modal([=](QWidget* d) {
        make_active(d);
        EXPECT_EQ(focus_name(), focus);
        press_keys(d, keys);
        if (click) {
          for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QLatin1String(click)) click_into(d, b);
        }
        if (d->isVisible()) d->close();  // nothing pressed: fail, never hang
      });
    };
    visit(c.first, c.keys, c.click);
    EXPECT_EQ(p.open(), c.pressed);
    visit(c.again, {c.key_again}, nullptr);
    EXPECT_EQ(p.open(), c.pressed_again);
    EXPECT_EQ(name, c.name);
  }
}

// Tab and Shift+Tab enter a choice at its ticked entry, wherever it stands in the row; Space there
// changes nothing, and the arrows move the tick within the row as before, Tab then entering at
// the entry they ticked.
TEST_F(QtBackend, TabEntersAChoiceAtItsTickedEntry) {
  const keystroke tab{Qt::Key_Tab}, backtab{Qt::Key_Backtab, Qt::ShiftModifier}, right{Qt::Key_Right},
      left{Qt::Key_Left}, ret{Qt::Key_Return}, space{Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")};
  struct Case {
    const char* what;
    int ticked;
    const char* from;  // the field the user starts in
    std::vector<keystroke> keys;
    const char* focus;  // then on this entry
    int model;          // and stored, after Return
  };
  const std::vector<Case> cases = {
      {"Tab, the middle entry ticked", 1, "Name: ", {tab}, "XiaBertoni", 1},
      {"Tab, the last entry ticked", 2, "Name: ", {tab}, "Hata", 2},
      {"Tab, the first entry ticked", 0, "Name: ", {tab}, "Simple", 0},
      {"Shift+Tab, the middle entry ticked", 1, "Count: ", {backtab}, "XiaBertoni", 1},
      {"Shift+Tab, the first entry ticked", 0, "Count: ", {backtab}, "Simple", 0},
      {"Tab, Space", 1, "Name: ", {tab, space}, "XiaBertoni", 1},
      {"Tab, Right arrow", 1, "Name: ", {tab, right}, "Hata", 2},
      {"Tab, Left arrow, out with Tab and back with Shift+Tab", 2, "Name: ", {tab, left, tab, backtab},
       "XiaBertoni", 1},
      {"Shift+Tab, Right arrow, out with Shift+Tab and back with Tab", 0, "Count: ", {backtab, right, backtab, tab},
       "XiaBertoni", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = "as.dat";
    int model = c.ticked, count = 3;
    panel p("Set model");
    p.string_item("Name: ", name);
    p.choice_item("Propagation model: ", model, std::vector<std::string>{"Simple", "XiaBertoni", "Hata"});
    p.int_item("Count: ", count);
    p.fbutton("Ok", 0);
    p.button("Cancel", 1);
    when_modal([&](QWidget* d) {
      make_active(d);
      d->findChild<QWidget*>(c.from)->setFocus(Qt::MouseFocusReason);
      press_keys(d, c.keys);
      EXPECT_EQ(focus_name(), c.focus);
      press_keys(d, {ret});
      if (d->isVisible()) d->close();  // Return pressed nothing: fail, never hang
    });
    EXPECT_EQ(p.open(), 0);
    EXPECT_EQ(model, c.model);
  }
}

// Texts cross between the program and the window system as UTF-8, both ways: what the program
// gives is shown with its letters, and letters the user types reach it as their UTF-8 bytes.
TEST_F(QtBackend, TextsCrossAsUtf8BothWays) {
  const std::string cafe = "Caf\xc3\xa9";                                   // Café
  const std::string report = "\xd0\xbe\xd1\x82\xd1\x87\xd0\xb5\xd1\x82";  // отчет
  const std::string resume = "r\xc3\xa9sum\xc3\xa9.dat";                   // résumé.dat
  const std::string degrees = "Temperature [\xc2\xb0" "C]: ";
  struct Case {
    const char* what;
    const char* field;
    const char* keys;  // typed over the whole text, then Return
    std::string plain, listed;
  };
  const Case cases[] = {
      {"accented Latin into the plain field", "Name: ", "x\xc3\xa9\xc3\xa8\xc3\xbc.dtx", "x\xc3\xa9\xc3\xa8\xc3\xbc.dtx", "/d\xc3\xa9/"},
      {"Cyrillic into the plain field", "Name: ", "\xd0\xb8\xd1\x82\xd0\xbe\xd0\xb3\xd0\xb8.dat",
       "\xd0\xb8\xd1\x82\xd0\xbe\xd0\xb3\xd0\xb8.dat", "/d\xc3\xa9/"},
      {"accented Latin into the field with a list", "Directory: ", "/\xc3\xa0\xc3\xa7/", resume, "/\xc3\xa0\xc3\xa7/"},
      {"Cyrillic into the field with a list", "Directory: ", "/\xd0\xb6\xd1\x8e/", resume, "/\xd0\xb6\xd1\x8e/"},
  };
  const keystroke select_all{Qt::Key_A, Qt::ControlModifier}, ret{Qt::Key_Return};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string plain = resume, listed = "/d\xc3\xa9/", changed;
    double temperature = 17;
    panel p(cafe + " " + report);
    p.text_item(cafe + "\\n");
    p.string_item("Name: ", plain);
    p.string_item("Directory: ", listed, {"/", "/d\xc3\xa9/", "/" + report + "/"}, 10,
                                        [&changed](const std::string& text) { changed = text; });
    p.double_item(degrees, temperature);
    p.fbutton("Ok", 0);
    p.button(report, 1);
    when_modal([&](QWidget* d) {
      EXPECT_EQ(d->windowTitle(), QString::fromUtf8(cafe + " " + report));
      bool degrees_shown = false, text_shown = false;
      for (QLabel* l : d->findChildren<QLabel*>()) {
        QTextDocument doc;
        doc.setHtml(l->text());
        if (l->textFormat() == Qt::RichText) text_shown |= doc.toPlainText().trimmed() == QString::fromUtf8(cafe);
        degrees_shown |= l->text() == QString::fromUtf8(degrees);
      }
      EXPECT_TRUE(text_shown) << "a text line";
      EXPECT_TRUE(degrees_shown) << "the degree sign of the program's own label";
      EXPECT_EQ(d->findChild<QLineEdit*>("Name: ")->text(), QStringLiteral(u"r\u00e9sum\u00e9.dat"));
      auto* box = d->findChild<QComboBox*>("Directory: ");
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->currentText(), QStringLiteral(u"/d\u00e9/"));
      ASSERT_EQ(box->count(), 3);
      EXPECT_EQ(box->itemText(2), QStringLiteral(u"/\u043e\u0442\u0447\u0435\u0442/"));
      bool button_shown = false;
      for (QPushButton* b : d->findChildren<QPushButton*>()) button_shown |= b->text() == QString::fromUtf8(report);
      EXPECT_TRUE(button_shown);
      make_active(d);
      d->findChild<QWidget*>(c.field)->setFocus(Qt::MouseFocusReason);
      std::vector<keystroke> keys{select_all};
      for (const keystroke& k : typed(c.keys)) keys.push_back(k);
      keys.push_back(ret);
      press_keys(d, keys);
      if (d->isVisible()) d->close();  // Return pressed nothing: fail, never hang
    });
    EXPECT_EQ(p.open(), 0);
    EXPECT_EQ(plain, c.plain);
    EXPECT_EQ(listed, c.listed);
    if (std::string(c.field) == "Directory: ") {
      EXPECT_EQ(changed, c.listed) << "the list's callback";
    }
  }
}

// A list field's callback gets what the user typed, and a completion the list proposes only once
// the user accepted it (End, Right arrow, Tab, a click into another field, Return), and then once.
// The callback lists what lies below a text ending in "/", as the file dialog's directory field
// does: while a proposal is only shown, the list stays that of the typed text, so the sibling the
// user goes on typing is still listed and proposed; the accepted one gets its list, and the button
// reads it.
TEST_F(QtBackend, AListFieldTakesAProposedCompletionOnlyOnceAccepted) {
  const std::map<std::string, std::vector<std::string>> below = {
      {"/data/", {"sub_alpha/", "sub_beta/"}}, {"/data/sub_alpha/", {"a1/"}}, {"/data/sub_beta/", {"b1/", "b2/"}}};
  const auto listing = [&below](const std::string& dir) {
    std::vector<std::string> list{dir};
    if (const auto found = below.find(dir); found != below.end())
      for (const std::string& sub : found->second) list.push_back(dir + sub);
    return list;
  };
  const keystroke end{Qt::Key_End}, right{Qt::Key_Right}, tab{Qt::Key_Tab}, ret{Qt::Key_Return},
      back{Qt::Key_Backspace};
  using user = std::function<void(QWidget*)>;
  const auto keys = [](std::vector<keystroke> k) { return user([k](QWidget* d) { press_keys(d, k); }); };
  const user click_file_name = [](QWidget* d) { click_into(d, d->findChild<QComboBox*>("File name: ")->lineEdit()); };
  const user pick = [ret](QWidget* d) {
    auto* box = d->findChild<QComboBox*>("Directory: ");
    box->showPopup();
    box->view()->setCurrentIndex(box->model()->index(box->findText("/data/sub_beta/"), 0));
    press_keys(box->view()->window(), {ret});
  };
  const std::vector<std::string> typed_on = {"/data/s",    "/data/su",    "/data/sub",
                                             "/data/sub_", "/data/sub_b", "/data/sub_beta/"};
  const std::vector<std::string> back_and_on = {"/data/sub_beta", "/data/sub_bet", "/data/sub_be", "/data/sub_bet",
                                                "/data/sub_beta/"};
  struct Case {
    const char* what;
    const char* start;
    std::vector<keystroke> keys;  // typed at the end of the field; the last one proposes "/data/sub_beta/"
    user accept;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"End", "/data/", typed("sub_b"), keys({end}), typed_on},
      {"Right arrow", "/data/", typed("sub_b"), keys({right}), typed_on},
      {"Tab", "/data/", typed("sub_b"), keys({tab}), typed_on},
      {"a click into the file name", "/data/", typed("sub_b"), click_file_name, typed_on},
      {"Return", "/data/", typed("sub_b"), keys({ret}), typed_on},
      // The list's current entry is proposed: the box finds no other entry to make current.
      {"back into the opened directory's name, a click into the file name", "/data/sub_beta/",
       {back, back, back, typed("t").front()}, click_file_name, back_and_on},
      {"back into the opened directory's name, the proposal picked from the list", "/data/sub_beta/",
       {back, back, back, typed("t").front()}, pick, back_and_on},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = c.start, file = "terrain.map";
    std::vector<std::string> calls;
    panel p("Load terrain");
    int dir_item = -1;
    dir_item = p.string_item("Directory: ", dir, listing(dir), 10, [&](const std::string& text) {
      calls.push_back(text);
      if (!text.empty() && text.back() == '/') p.set_menu(dir_item, listing(text), 10);
    });
    p.string_item("File name: ", file, {"terrain.map"}, 10);
    p.fbutton("Load", 1);
    p.button("Cancel", 2);
    when_modal([&](QWidget* d) {
      make_active(d);
      auto* box = d->findChild<QComboBox*>("Directory: ");
      ASSERT_NE(box, nullptr);
      QLineEdit* edit = box->lineEdit();
      box->setFocus(Qt::MouseFocusReason);
      press_keys(d, {end});
      for (const keystroke& k : c.keys) {
        press_keys(d, {k});
        SCOPED_TRACE("after " + edit->text().toStdString());
        EXPECT_NE(box->findText("/data/sub_beta/"), -1);
        ASSERT_FALSE(calls.empty());
        if (edit->hasSelectedText()) {
          EXPECT_EQ(calls.back(), edit->text().left(edit->selectionStart()).toStdString());
        }
      }
      EXPECT_EQ(edit->text().toStdString(), "/data/sub_beta/");
      EXPECT_TRUE(edit->hasSelectedText());
      c.accept(d);
      EXPECT_NE(box->findText("/data/sub_beta/b1/"), -1);
      if (d->isVisible()) press(d, "Load");
    });
    EXPECT_EQ(p.open(), 1);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(dir, "/data/sub_beta/");
  }
}

// Every entry the user picks from a list field's list reaches its callback, once: also the list's
// current entry, which the box does not make current again, as when the user typed behind the
// picked entry and picks it once more. Both with a callback that leaves the list alone and with
// one that replaces it by the directories around a picked one (the file dialog's directory
// field): the picked entry becomes the new list's current one, whether it leads the list ("/b/")
// or not ("/a/").
TEST_F(QtBackend, EveryEntryPickedFromAListReachesTheCallbackOnce) {
  const std::map<std::string, std::vector<std::string>> lists = {
      {"/", {"/", "/a/", "/b/"}}, {"/a/", {"/", "/a/", "/a/d/"}}, {"/b/", {"/b/", "/", "/b/c/"}}};
  const keystroke f4{Qt::Key_F4}, ret{Qt::Key_Return};
  using user = std::function<void(QWidget*)>;
  const auto box_of = [](QWidget* d) { return d->findChild<QComboBox*>("Directory: "); };
  // The entry picked from the list's popup.
  const auto pick = [&](const char* entry) {
    return user([=](QWidget* d) {
      QComboBox* box = box_of(d);
      box->showPopup();
      const int row = box->findText(QString::fromUtf8(entry));
      ASSERT_NE(row, -1) << entry;
      box->view()->setCurrentIndex(box->model()->index(row, 0));
      press_keys(box->view()->window(), {ret});
    });
  };
  // F4 opens the popup at the current entry, Return picks it.
  const user pick_current_by_keys = [&](QWidget* d) {
    press_keys(d, {f4});
    QComboBox* box = box_of(d);
    ASSERT_TRUE(box->view()->isVisible());
    press_keys(box->view()->window(), {ret});
  };
  const user type_x = [](QWidget* d) { press_keys(d, typed("x")); };
  struct Case {
    const char* what;
    std::vector<user> steps;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"the first entry, the field showing no entry", {pick("/")}, {"/"}},
      {"an entry that does not lead the list it gets", {pick("/a/")}, {"/a/"}},
      {"an entry, typed behind, the entry again", {pick("/b/"), type_x, pick("/b/")}, {"/b/", "/b/x", "/b/"}},
      {"an entry, typed behind, the entry again with F4 and Return",
       {pick("/b/"), type_x, pick_current_by_keys},
       {"/b/", "/b/x", "/b/"}},
      {"the same entry twice", {pick("/b/"), pick("/b/")}, {"/b/"}},
      {"the same entry twice, the second time with F4 and Return", {pick("/b/"), pick_current_by_keys}, {"/b/"}},
  };
  for (const bool replaces : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (replaces ? ", the list replaced" : ", the list kept"));
      std::string dir = "/data/", file = "terrain.map";
      std::vector<std::string> calls, picked;  // all, and those before the dialog closes
      panel p("Load terrain");
      int dir_item = -1;
      dir_item = p.string_item("Directory: ", dir, lists.at("/"), 10, [&](const std::string& text) {
        calls.push_back(text);
        if (const auto found = lists.find(text); replaces && found != lists.end())
          p.set_menu(dir_item, found->second, 10);
      });
      p.string_item("File name: ", file, {"terrain.map"}, 10);
      p.fbutton("Load", 1);
      p.button("Cancel", 2);
      when_modal([&](QWidget* d) {
        make_active(d);
        QComboBox* box = box_of(d);
        ASSERT_NE(box, nullptr);
        box->setFocus(Qt::MouseFocusReason);
        for (const user& step : c.steps) step(d);
        picked = calls;
        if (d->isVisible()) press(d, "Load");
      });
      EXPECT_EQ(p.open(), 1);
      EXPECT_EQ(picked, c.calls);
      EXPECT_EQ(calls, c.calls);
      EXPECT_EQ(dir, c.calls.back());
    }
  }
}

// A list field stands on the entry of its list that equals its text, when the dialog opens and
// each time the list is replaced: Down takes the entry below it, Up the one above, and the list
// opens on it, highlighted. A text that is no entry makes no entry current: Down takes the first,
// Up does nothing, and the list opens with nothing highlighted. Down in the opened list moves as
// Down in the field does. The lists are those of the file dialog: the directory field's holds the
// directories on the way down to the one its text names, then those below it, and its callback
// replaces both lists on every text; the file name field's holds the files of that directory.
TEST_F(QtBackend, AListFieldStandsOnTheEntryItsTextShows) {
  const std::map<std::string, std::vector<std::string>> below = {{"/data/", {"town/", "zone/"}},
                                                                 {"/data/town/", {"w/", "x/"}}};
  const std::map<std::string, std::vector<std::string>> files = {{"/data/", {"d.map"}},
                                                                 {"/data/town/", {"a.map", "b.map", "c.map"}}};
  // The directory a text names: up to its last "/".
  const auto folder = [](const std::string& text) { return text.substr(0, text.rfind('/') + 1); };
  const auto directories = [&](const std::string& text) {
    const std::string dir = folder(text);
    std::vector<std::string> list;
    for (size_t slash = dir.find('/'); slash != std::string::npos; slash = dir.find('/', slash + 1))
      list.push_back(dir.substr(0, slash + 1));
    if (const auto found = below.find(dir); found != below.end())
      for (const std::string& sub : found->second) list.push_back(dir + sub);
    return list;
  };
  const auto files_in = [&](const std::string& text) {
    const auto found = files.find(folder(text));
    return found != files.end() ? found->second : std::vector<std::string>{};
  };
  // The entries highlighted in the opened list.
  const auto highlighted = [](QComboBox* box) {
    std::vector<std::string> texts;
    for (const QModelIndex& i : box->view()->selectionModel()->selectedIndexes())
      texts.push_back(i.data().toString().toStdString());
    return texts;
  };
  const keystroke end{Qt::Key_End}, down{Qt::Key_Down}, up{Qt::Key_Up}, f4{Qt::Key_F4}, escape{Qt::Key_Escape};
  struct Case {
    const char* what;
    const char* field;      // the one the keys go to
    const char* directory;  // shown when the dialog opens
    const char* file;
    const char* typed;   // first, at the end of the directory field: its callback replaces both lists
    const char* down;    // the field's text after Down
    const char* up;      // and after Up
    const char* opened;  // the entry highlighted in the opened list, "" for none
  };
  const std::vector<Case> cases = {
      {"a directory, the dialog opened on it", "Directory: ", "/data/town/", "b.map", "", "/data/town/w/", "/data/",
       "/data/town/"},
      {"a directory typed", "Directory: ", "/data/", "b.map", "town/", "/data/town/w/", "/data/", "/data/town/"},
      {"no directory, the dialog opened on it", "Directory: ", "/data/to", "b.map", "", "/", "/data/to", ""},
      {"no directory typed", "Directory: ", "/data/town/", "b.map", "q", "/", "/data/town/q", ""},
      {"a file name, a directory typed", "File name: ", "/data/", "b.map", "town/", "c.map", "a.map", "b.map"},
      {"no file name, a directory typed", "File name: ", "/data/", "e.map", "town/", "a.map", "e.map", ""},
  };
  enum class move { down, up, open };
  for (const Case& c : cases) {
    const bool directory_field = std::string(c.field) == "Directory: ";
    const std::string shown = directory_field ? std::string(c.directory) + c.typed : std::string(c.file);
    for (const move m : {move::down, move::up, move::open}) {
      SCOPED_TRACE(std::string(c.what) + (m == move::down ? ", Down" : m == move::up ? ", Up" : ", the list opened"));
      const std::string after = m == move::down ? c.down : m == move::up ? c.up : shown;
      std::string dir = c.directory, file = c.file;
      std::vector<std::string> calls;
      panel p("Load terrain");
      int dir_item = -1, file_item = -1;
      dir_item = p.string_item("Directory: ", dir, directories(dir), 10, [&](const std::string& text) {
        calls.push_back(text);
        p.set_menu(dir_item, directories(text), 10);
        p.set_menu(file_item, files_in(text), 10);
      });
      file_item = p.string_item("File name: ", file, files_in(dir), 10);
      p.fbutton("Load", 1);
      p.button("Cancel", 2);
      when_modal([&](QWidget* d) {
        make_active(d);
        d->findChild<QComboBox*>("Directory: ")->setFocus(Qt::MouseFocusReason);
        press_keys(d, {end});
        press_keys(d, typed(c.typed));
        auto* box = d->findChild<QComboBox*>(c.field);
        ASSERT_NE(box, nullptr);
        box->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(box->currentText().toStdString(), shown);
        const size_t seen = calls.size();
        if (m == move::open) {
          press_keys(d, {f4});
          ASSERT_TRUE(box->view()->isVisible());
          const QModelIndex current = box->view()->currentIndex();
          EXPECT_EQ(current.isValid() ? current.data().toString().toStdString() : std::string(), c.opened);
          EXPECT_EQ(highlighted(box), *c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
          press_keys(box->view()->window(), {down});
          EXPECT_EQ(highlighted(box), std::vector<std::string>{c.down});
          press_keys(box->view()->window(), {escape});
          EXPECT_FALSE(box->view()->isVisible());
        } else {
          press_keys(d, {m == move::down ? down : up});
        }
        EXPECT_EQ(box->currentText().toStdString(), after);
        // The directory's callback sees the entry the key took, once.
        const std::vector<std::string> reported(calls.begin() + std::ptrdiff_t(seen), calls.end());
        EXPECT_EQ(reported, directory_field && after != shown ? std::vector<std::string>{after}
                                                              : std::vector<std::string>{});
        if (d->isVisible()) press(d, "Load");
      });
      EXPECT_EQ(p.open(), 1);
      EXPECT_EQ(directory_field ? dir : file, after);
    }
  }
}

// A number field left with an unfinished number shows the number its variable holds again as
// soon as it loses the focus or Return is pressed in it, and that number is what is stored.
TEST_F(QtBackend, ANumberFieldLeftUnfinishedShowsTheHeldNumberAgain) {
  struct Case {
    const char* field;
    const char* unfinished;
  };
  const std::vector<Case> cases = {
      {"Whole: ", ""}, {"Whole: ", "-"}, {"Whole: ", "+"},  {"Real: ", ""},   {"Real: ", "-"},
      {"Real: ", "1e"}, {"Real: ", "."}, {"Real: ", "-."}, {"Real: ", "1e-"},
  };
  for (const bool by_return : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.field) + " \"" + c.unfinished + (by_return ? "\", Return" : "\", focus to Ok"));
      number_dialog n(42, 2.5);
      QString shown_after;
      when_modal([&](QWidget* d) {
        make_active(d);
        auto* edit = d->findChild<QLineEdit*>(c.field);
        ASSERT_NE(edit, nullptr);
        edit->setFocus(Qt::MouseFocusReason);
        press_keys(d, {{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Backspace}});
        press_keys(d, typed(c.unfinished));
        ASSERT_EQ(edit->text().toStdString(), c.unfinished);
        if (by_return) {
          press_keys(d, {{Qt::Key_Return}});
          shown_after = edit->text();
        } else {
          QPushButton* ok = nullptr;
          for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Ok")) ok = b;
          ASSERT_NE(ok, nullptr);
          ok->setFocus(Qt::TabFocusReason);
          shown_after = edit->text();
          press_keys(d, {{Qt::Key_Space}});
        }
        if (d->isVisible()) d->close();
      });
      EXPECT_EQ(n.p.open(), 0);
      EXPECT_EQ(shown_after.toStdString(), std::string(c.field) == "Whole: " ? "42" : "2.5");
      EXPECT_EQ(n.whole, 42);
      EXPECT_EQ(n.real, 2.5);
    }
  }
}

TEST_F(QtBackend, MouseInputBlocksOnlyInReadMouse) {
  window w(100, 100, "Mouse");  // world = pixels
  w.display(place_min, place_min);
  point p;
  EXPECT_EQ(w.get_mouse(p), NO_BUTTON);  // nothing pending: returns at once

  click(w, QPointF(30, 60), Qt::RightButton);
  EXPECT_EQ(w.get_mouse(p), mouse_right);
  EXPECT_DOUBLE_EQ(p.x, 30.0);
  EXPECT_DOUBLE_EQ(p.y, 40.0);
  EXPECT_EQ(w.get_mouse(p), NO_BUTTON);  // consumed

  QTimer::singleShot(10, [&] { click(w, QPointF(5, 95), Qt::LeftButton); });
  EXPECT_EQ(w.read_mouse(p), mouse_left);
  EXPECT_DOUBLE_EQ(p.x, 5.0);
  EXPECT_DOUBLE_EQ(p.y, 5.0);
}

TEST_F(QtBackend, ReadEventRunsMenuPicksUnlessTheBarIsDisabled) {
  window w(600, 600, "Menus");
  menu file;
  menu remove;
  std::string ran;
  remove.button("Terrain", [&](int) { ran += "terrain "; });
  file.button("About", [&](int) { ran += "about "; });
  file.separator();
  file.button("Remove", remove);
  w.button("File", file);
  w.button("Exit", [&](int) { ran += "exit "; });
  w.make_menu_bar(2);
  w.display(place_max, place_min);
  QApplication::processEvents();
  EXPECT_EQ(w.width(), 600);  // the bar does not take from the drawing area
  EXPECT_EQ(w.height(), 600);

  QMenuBar* bar = qt::top_widget(w)->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  QStringList labels;
  for (QAction* a : bar->actions()) labels << a->text();
  EXPECT_EQ(labels, QStringList({"File", "Exit"}));
  QAction* exit = bar->actions().at(1);
  QAction* terrain = bar->actions().at(0)->menu()->actions().at(2)->menu()->actions().at(0);
  ASSERT_EQ(terrain->text(), "Terrain");

  window* from = nullptr;
  int val = 0;
  double x = 0, y = 0;
  QTimer::singleShot(0, [&] { terrain->trigger(); });
  EXPECT_EQ(read_event(from, val, x, y), action_event);
  EXPECT_EQ(from, &w);
  EXPECT_EQ(ran, "terrain ");

  w.disable_panel();
  exit->trigger();  // greyed out: ignored
  w.enable_panel();
  QTimer::singleShot(0, [&] { click(w, QPointF(50, 50), Qt::LeftButton); });
  EXPECT_EQ(read_event(from, val, x, y), button_press_event);
  EXPECT_EQ(val, mouse_left);
  EXPECT_EQ(ran, "terrain ");
}

TEST_F(QtBackend, CloseBoxRunsTheDeleteHandlerInsideReadEvent) {
  auto w = std::make_unique<window>(100, 100, "Closing");
  bool closed = false;
  w->set_window_delete_handler([&](window*) { closed = true; });
  w->display(place_min, place_min);
  qt::top_widget(*w)->close();
  EXPECT_FALSE(closed);  // not from inside Qt's dispatch
  EXPECT_TRUE(qt::top_widget(*w)->isVisible());
  window* from = nullptr;
  int val = 0;
  double x = 0, y = 0;
  EXPECT_EQ(read_event(from, val, x, y), close_event);
  EXPECT_TRUE(closed);
  // Deleting the window drops whatever it still had queued.
  click(*w, QPointF(1, 1), Qt::LeftButton);
  w.reset();
  window other(50, 50, "Other");
  point p;
  EXPECT_EQ(other.get_mouse(p), NO_BUTTON);
}

}  // namespace
}  // namespace kit

namespace kit {
namespace {

// The texts a status strip showed, one per paint of the strip.
class PaintedTexts : public QObject {
 public:
  explicit PaintedTexts(QLabel* strip) : strip_(strip) { strip->installEventFilter(this); }
  std::vector<QString> texts;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == strip_ && e->type() == QEvent::Paint) texts.push_back(strip_->text());
    return false;
  }

 private:
  QLabel* strip_;
};

// Presses reaching the drawing area, as the window system delivers them.
class DeliveredPresses : public QObject {
 public:
  explicit DeliveredPresses(QWidget* area) { area->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress) ++count;
    return false;
  }
};

// Work of a command between two steps: the thread computes and reads no event.
void compute_for(std::chrono::milliseconds span) { std::this_thread::sleep_for(span); }

// A command sets progress texts and then works silently, never returning to the event loop: the
// texts reach the screen while it works, and the last one stays through the silent stretch
// (which lets the display catch up, as the power control does).
TEST_F(QtBackend, StatusTextsArePaintedWhileACommandComputes) {
  window w(300, 100, "Busy");
  w.display(place_min, place_min);
  w.open_status_window(ivory, 17);
  auto* strip = qt::top_widget(w)->findChild<QLabel*>(QStringLiteral("status strip"));
  ASSERT_NE(strip, nullptr);
  QCoreApplication::processEvents();  // the strip's first paint, before the command
  PaintedTexts painted(strip);

  const int steps = 60;
  auto text = [](int i) { return " Computing pathloss: " + std::to_string(i) + " of 60 done."; };
  for (int i = 1; i <= steps; ++i) {
    compute_for(std::chrono::milliseconds(5));
    w.set_status_string(text(i));
  }
  const size_t during_texts = painted.texts.size();
  const QString last = strip->text();
  for (int i = 0; i < 20; ++i) {
    compute_for(std::chrono::milliseconds(5));
    serve_display();
  }

  // Texts are painted while they come, not only the last.
  EXPECT_GE(during_texts, 3u);
  ASSERT_FALSE(painted.texts.empty());
  EXPECT_TRUE(last.contains(QStringLiteral("60&nbsp;of&nbsp;60&nbsp;done."))) << last.toStdString();
  EXPECT_EQ(painted.texts.back(), last);
  // Off the thread that runs the windows, serving the display does nothing.
  w.set_status_string(" Assignment with all base stations found.");
  const size_t before = painted.texts.size();
  std::thread([] {
    compute_for(std::chrono::milliseconds(50));
    serve_display();
  }).join();
  EXPECT_EQ(painted.texts.size(), before);
}

// A click during a command stays queued in the window system while the display is served and is
// taken only when the program reads input again (here the searches' stop prompt).
TEST_F(QtBackend, PressDuringACommandIsTakenOnlyAfterIt) {
  window w(100, 100, "Busy");  // world = pixels
  w.display(place_min, place_min);
  QCoreApplication::processEvents();
  DeliveredPresses delivered(qt::drawing_area(w));
  queue_click(w, QPointF(30, 60));
  w.open_status_window(ivory, 17);
  for (int i = 0; i < 5; ++i) {
    compute_for(std::chrono::milliseconds(45));
    w.set_status_string(" step " + std::to_string(i));
    serve_display();
  }
  EXPECT_EQ(delivered.count, 0);

  point p;
  EXPECT_EQ(w.get_mouse(p), mouse_left);
  EXPECT_EQ(delivered.count, 1);
  EXPECT_DOUBLE_EQ(p.x, 30.0);
  EXPECT_DOUBLE_EQ(p.y, 40.0);
}

// A window resized while the display is served keeps its picture; its redraw handler runs when
// the program handles events again, not inside the command.
TEST_F(QtBackend, ResizeDuringACommandRedrawsAfterIt) {
  window w(100, 100, "Busy");
  w.init(0, 10, 0);
  int redraws = 0;
  w.set_redraw([&](window*) { ++redraws; });
  w.display(place_min, place_min);
  QCoreApplication::processEvents();
  const int shown = redraws;
  queue_resize(w, QSize(200, 150));
  compute_for(std::chrono::milliseconds(45));
  serve_display();
  EXPECT_EQ(qt::drawing_area(w)->size(), QSize(200, 150));
  EXPECT_EQ(redraws, shown);
  EXPECT_EQ(w.width(), 100);

  point p;
  w.get_mouse(p);
  EXPECT_EQ(redraws, shown + 1);
  EXPECT_EQ(w.width(), 200);
  EXPECT_DOUBLE_EQ(w.xmax(), 10.0);
}

}  // namespace
}  // namespace kit
