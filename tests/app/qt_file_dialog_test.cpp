// The file dialog on the product's Qt backend (offscreen): names with letters beyond ASCII are
// shown as the file system names them, and a name typed into the dialog is the name stored.
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

#include "app/planner.h"
#include "engine/assignment.h"
#include "engine/link_data.h"
#include "kit/services.h"
#include "support/qt_user.h"

namespace fs = std::filesystem;

namespace {

class QtFileDialog : public QtBackendTest {
 protected:
  void SetUp() override {
    QtBackendTest::SetUp();
    previous_services_ = kit::install_services(&planner_);
    root_ = fs::temp_directory_path() / ("cellvane-qt-files-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    planner_.open_main_window();
    planner_.assignment = new Rfn_Assignment(&store_, 1, {});
    planner_.assignment->succeeded = true;
    planner_.assignment_file = Rfn_Filename("", root_.string(), "as", ".dat");
  }
  void TearDown() override {
    delete planner_.window;
    planner_.window = nullptr;
    kit::install_services(previous_services_);
    fs::remove_all(root_);
    QtBackendTest::TearDown();
  }
  // The names in the directory, as the file system holds them (bytes).
  std::set<std::string> names() const {
    std::set<std::string> all;
    for (const fs::directory_entry& e : fs::directory_iterator(root_)) all.insert(e.path().filename().string());
    return all;
  }
  // Store assignment, with the file name typed over the whole field and Return.
  void store_typing(const char* name) {
    when_modal([name](QWidget* d) {
      make_active(d);
      d->findChild<QWidget*>("File name: ")->setFocus(Qt::MouseFocusReason);
      std::vector<keystroke> keys{{Qt::Key_A, Qt::ControlModifier}};
      for (const keystroke& k : typed(name)) keys.push_back(k);
      keys.push_back({Qt::Key_Return});
      press_keys(d, keys);
      if (d->isVisible()) d->close();  // Return pressed nothing: fail, never hang
    });
    planner_.store_assignment();
  }

  kit::services* previous_services_ = nullptr;
  Rfn_LinkData store_;
  Rfn_Planner planner_;
  fs::path root_;
};

TEST_F(QtFileDialog, NamesWithLettersBeyondAsciiAreStoredShownAndFoundExactly) {
  const std::string resume = "r\xc3\xa9sum\xc3\xa9.dat";                                // résumé.dat
  const std::string report = "\xd0\xbe\xd1\x82\xd1\x87\xd0\xb5\xd1\x82.dat";              // отчет.dat
  const std::string totals = "\xd0\xb8\xd1\x82\xd0\xbe\xd0\xb3\xd0\xb8.dat";              // итоги.dat
  for (const std::string& name : {resume, report, totals}) {
    SCOPED_TRACE(name);
    store_typing(name.c_str());
    EXPECT_EQ(planner_.assignment_file.full_path(), (root_ / name).string());
    std::ifstream in(root_ / name);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "# -----------------------------------");
  }
  EXPECT_EQ(names(), (std::set<std::string>{resume, report, totals}));

  // Opened again, the dialog lists them with their letters; the one picked is the one named.
  when_modal([](QWidget* d) {
    auto* files = d->findChild<QComboBox*>("File name: ");
    ASSERT_NE(files, nullptr);
    int picked = -1;
    for (int i = 0; i < files->count(); ++i)
      if (files->itemText(i) == QStringLiteral(u"\u043e\u0442\u0447\u0435\u0442.dat")) picked = i;
    ASSERT_GE(picked, 0) << "the listed names show as the system names them";
    files->setCurrentIndex(picked);
    press_button(d, "Store");
  });
  planner_.store_assignment();
  EXPECT_EQ(planner_.assignment_file.full_path(), (root_ / report).string());
  EXPECT_EQ(names().size(), 3u);
}

// A name that is not UTF-8 cannot reach the window system unchanged: picked from the list it comes
// back with the replacement character and is refused, never stored under that other name.
TEST_F(QtFileDialog, ANameThatIsNotUtf8IsRefusedNotReplaced) {
  const std::string latin1 = "\xe9t\xe9.dat";
  std::ofstream(root_ / latin1) << "kept";
  when_modal([](QWidget* d) {
    auto* files = d->findChild<QComboBox*>("File name: ");
    ASSERT_NE(files, nullptr);
    int picked = -1;
    for (int i = 0; i < files->count(); ++i)
      if (files->itemText(i).contains(QChar::ReplacementCharacter)) picked = i;
    ASSERT_GE(picked, 0);
    files->setCurrentIndex(picked);
    when_modal(
        [](QWidget* box) {
          when_modal([](QWidget* again) { press_button(again, "Cancel"); });
          press_button(box, "OK");
        },
        d);
    press_button(d, "Store");
  });
  planner_.store_assignment();
  EXPECT_EQ(names(), (std::set<std::string>{latin1}));
  std::ifstream in(root_ / latin1);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(planner_.assignment_file.full_path(), (root_ / "as.dat").string());
}

// The dialog opens with the keyboard focus in "File name: ": a name typed at once, blanks and
// all, is the name stored.
TEST_F(QtFileDialog, ANameTypedAtOnceLandsInTheFileName) {
  const modal_user user({[](QWidget* d) {
    EXPECT_EQ(focus_name(), "File name: ");
    std::vector<keystroke> keys = typed("my as.dat");
    keys.push_back({Qt::Key_Return});
    press_keys(d, keys);
  }});
  planner_.store_assignment();
  EXPECT_EQ(names(), (std::set<std::string>{"my as.dat"}));
  EXPECT_EQ(planner_.assignment_file.full_path(), (root_ / "my as.dat").string());
}

// "Up" brings the dialog back one directory up with the focus on "Up": Space pressed there again
// goes up again, never stores.
TEST_F(QtFileDialog, SpaceOnUpTwiceGoesUpTwice) {
  const fs::path below = root_ / "a" / "b";
  fs::create_directories(below);
  planner_.assignment_file = Rfn_Filename("", below.string() + "/", "as", ".dat");
  const keystroke tab{Qt::Key_Tab}, space{Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")};
  const modal_user user({
      [&](QWidget* d) { press_keys(d, {tab, space}); },
      [&](QWidget* d) {
        EXPECT_EQ(focus_name(), "Up");
        press_keys(d, {space});
      },
      [&](QWidget* d) {
        EXPECT_EQ(focus_name(), "Up");
        EXPECT_EQ(d->findChild<QComboBox*>("Directory: ")->currentText().toStdString(), root_.string() + "/");
        press_button(d, "Cancel");
      },
  });
  planner_.store_assignment();
  EXPECT_EQ(user.taken(), 3u) << "the dialog came back twice";
  EXPECT_TRUE(fs::is_empty(below));
  EXPECT_EQ(planner_.assignment_file.full_path(), (below / "as.dat").string());
}

}  // namespace
