/*
 * Drives kit windows, menus and panels through a scripted backend: each test queues action lines,
 * calls the kit API, which takes the lines in order, and then checks the results and the backend's
 * transcript. When the next line does not answer what the program asks, the backend calls its
 * failure handler, which here throws script_failure for failure_of to catch and compare. Cases
 * that must fail install a fresh backend for the call and then reinstall backend_, so their lines
 * never linger in the fixture's queue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/panel.h"
#include "kit/scripted_backend.h"
#include "support/scripted_test.h"
#include "kit/window.h"

namespace {

// Script helpers over the scripted backend of ScriptedTest.
class Scripted : public ScriptedTest {
 protected:
  // queue_line returns false for a line it does not take; the line is printed with the failure.
  void script(std::initializer_list<const char*> lines) {
    for (const char* line : lines) ASSERT_TRUE(backend_.queue_line(line)) << line;
  }
  // Looks for an exact match anywhere in the transcript, so order and repeats are not checked.
  bool has_line(const std::string& line) const {
    for (const std::string& l : backend_.transcript())
      if (l == line) return true;
    return false;
  }

};

// Runs f and returns the failure text ("" when it did not fail).
template <class F>
std::string failure_of(F f) {
  // Only script_failure is caught; any other exception leaves the test.
  try {
    f();
  } catch (const script_failure& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST_F(Scripted, MenuPicksRunTheirCallbacksThroughSubMenus) {
  kit::menu file_menu, remove_menu;
  std::vector<std::string> ran;
  remove_menu.button("Terrain", [&](int n) { ran.push_back("remove terrain " + std::to_string(n)); });
  remove_menu.button("Base stations", [&](int n) { ran.push_back("remove stations " + std::to_string(n)); });
  file_menu.button("About", [&](int) { ran.push_back("about"); });
  file_menu.separator();
  file_menu.button("Remove", remove_menu);
  kit::window w(600, 600, "Cellvane");
  w.button("File", file_menu);
  w.button("Exit", [&](int n) { ran.push_back("exit " + std::to_string(n)); });
  w.make_menu_bar(2);
  // Slash-separated paths walk from the menu bar through submenus; the click gives window
  // coordinates and a button.
  script({"menu File/Remove/Base stations", "menu File/About", "menu Exit", "click 10 20 right"});

  kit::window* ev = nullptr;
  int val = 0;
  double x = 0, y = 0;
  // Each menu line yields one action_event; by the time the three reads return, the callbacks have
  // run in script order, each given 1.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(kit::read_event(ev, val, x, y), kit::action_event);
  EXPECT_EQ(ran, (std::vector<std::string>{"remove stations 1", "about", "exit 1"}));
  EXPECT_EQ(kit::read_event(ev, val, x, y), kit::button_press_event);
  EXPECT_EQ(ev, &w);
  EXPECT_EQ(val, kit::mouse_right);
  EXPECT_EQ(x, 10.0);
  EXPECT_EQ(y, 20.0);
  // The menu bar line lists only the top-level buttons, in the order they were added.
  EXPECT_TRUE(has_line("window: menu bar \"Cellvane\": File | Exit"));
  EXPECT_TRUE(has_line("window: menu File/Remove/Base stations"));
}

TEST_F(Scripted, MismatchesAndAnEndedScriptFailFastWithTheReason) {
  kit::menu run_menu;
  run_menu.button("Compute Assignment", [](int) {});
  kit::window w(100, 100, "Main");
  w.button("Run", run_menu);
  w.make_menu_bar(2);
  struct mismatch_case {
    const char* line;                          // the next action of the script ("" for none)
    std::function<void(kit::window&)> asks;    // what the program asks
    const char* reason;                        // part of the failure text
  };
  const mismatch_case cases[] = {
      {"ack", [](kit::window&) { kit::read_event(); }, "`ack` does not answer what the program waits for"},
      {"", [](kit::window&) { kit::read_event(); }, "the script has ended while the program waits for an event"},
      {"menu Run/Compute", [](kit::window&) { kit::read_event(); }, "no menu entry \"Run/Compute\" (menu bar: Run)"},
      {"menu Run", [](kit::window&) { kit::read_event(); }, "no menu entry \"Run\""},
      {"answer yes", [](kit::window& q) { q.acknowledge("Done."); }, "does not answer the message box \"Done.\""},
      {"ack", [](kit::window& q) { q.confirm("Stop?"); }, "does not answer the question \"Stop?\""},
      {"", [](kit::window& q) { q.confirm("Stop?"); }, "the script has ended while the program waits for an answer"},
      {"menu Run/Compute Assignment", [](kit::window& q) {
         kit::point p;
         q.read_mouse(p);
       }, "does not answer a mouse click in window \"Question\""},
  };
  // A fresh backend per case keeps unconsumed lines out of backend_; q is made after the install,
  // so the fresh backend serves it.
  for (const mismatch_case& c : cases) {
    kit::scripted_backend fresh;
    fresh.set_failure_handler([](const std::string& why) { throw script_failure(why); });
    kit::install_backend(&fresh);
    {
      kit::window q(50, 50, "Question");  // served by the fresh backend
      // An empty line queues nothing, so the program meets an ended script.
      if (*c.line != '\0') fresh.queue_line(c.line);
      const std::string why = failure_of([&] { c.asks(q); });
      EXPECT_NE(why.find(c.reason), std::string::npos) << c.line << " -> " << why;
    }
    kit::install_backend(&backend_);
  }
  // A disabled menu bar refuses even an entry that exists.
  w.disable_panel();
  script({"menu Run/Compute Assignment"});
  EXPECT_NE(failure_of([] { kit::read_event(); }).find("the menu bar is disabled"), std::string::npos);
}

TEST_F(Scripted, MessagesQuestionsStatusAndExpectations) {
  kit::window w(100, 100, "Main");
  // Lines are taken in order: ack closes the message box and each answer settles one confirm; the
  // expect lines name text that the last message and status must contain, judged by
  // check_expectations.
  script({"ack", "expect-message valuable planning tool", "answer no", "answer yes", "expect-status Computing"});
  // The transcript shows this message with its colour escapes removed and \n kept as two
  // characters.
  w.acknowledge("\\red Cellvane\\blue  is a valuable planning tool\\nfor UMTS");
  EXPECT_FALSE(w.confirm("Stop search?"));
  w.open_status_window(kit::ivory, 17);
  w.set_status_string(" Computing pathloss");
  EXPECT_TRUE(w.confirm("Really?"));
  backend_.check_expectations();
  EXPECT_EQ(backend_.pending(), 0u);
  EXPECT_TRUE(has_line("message: Cellvane is a valuable planning tool\\nfor UMTS"));
  EXPECT_TRUE(has_line("question: Stop search?"));
  EXPECT_TRUE(has_line("question: answered no"));
  // The status keeps the leading blank of its string, hence two blanks after the colon.
  EXPECT_TRUE(has_line("status:  Computing pathloss"));

  script({"expect-message Nothing", "expect-status pathloss"});
  // expect-message Nothing fails against the earlier message, and the reason quotes that message.
  EXPECT_NE(failure_of([&] { backend_.check_expectations(); }).find("the last message is \"Cellvane is a"),
            std::string::npos);
}

TEST_F(Scripted, GetMouseNeverWaitsAndTakesOnlyAQueuedClick) {
  kit::window w(100, 100, "Main");
  kit::point p;
  EXPECT_EQ(w.get_mouse(p), kit::NO_BUTTON) << "empty queue";
  script({"answer yes"});
  // A head that is no click stays queued, as pending 1 shows, and the confirm below then takes it.
  EXPECT_EQ(w.get_mouse(p), kit::NO_BUTTON) << "the head is no click";
  EXPECT_EQ(backend_.pending(), 1u);
  EXPECT_TRUE(w.confirm("Stop?"));
  script({"click 5 6 middle"});
  EXPECT_EQ(w.get_mouse(p), kit::mouse_middle);
  EXPECT_EQ(p, kit::point(5, 6));
  int val = 0;
  double x = 0, y = 0;
  // With the queue empty, get_event also returns no_event instead of waiting.
  EXPECT_EQ(w.get_event(val, x, y), kit::no_event);
}

TEST_F(Scripted, DisplayListHoldsTheDrawingSinceBufferingStartedAndWorldRangeFollowsInit) {
  kit::window w(600, 300, "Main");
  // x spans 0 to 100 over 600 pixels, 6 pixels per unit; with square pixels y keeps that scale, so
  // 300 pixels span 50 units, from ymin 10 to 60.
  w.init(0, 100, 10, 0, true);
  EXPECT_EQ(w.xmin(), 0.0);
  EXPECT_EQ(w.xmax(), 100.0);
  EXPECT_EQ(w.ymin(), 10.0);
  EXPECT_EQ(w.ymax(), 60.0) << "square pixels: 300 pixels at 6 pixels per unit";
  w.draw_segment(0, 0, 1, 1, kit::pink);
  w.start_buffering();
  w.set_node_width(4);
  w.draw_node(kit::point(5, 5), kit::violet);
  w.draw_ctext(50, 50, "BS0001");
  w.flush_buffer();
  w.stop_buffering();
  // The segment drawn before start_buffering is absent; the node keeps width 4 from
  // set_node_width, and ctext without a colour takes black.
  const auto& list = kit::scripted_backend::display_list(w);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].what, kit::draw_op::kind::node);
  EXPECT_EQ(list[0].color, kit::violet);
  EXPECT_EQ(list[0].node_width, 4);
  EXPECT_EQ(list[1].what, kit::draw_op::kind::ctext);
  EXPECT_EQ(list[1].color, kit::black) << "no colour given: the foreground colour";
  EXPECT_TRUE(has_line("window: flush \"Main\" 2 drawings (1 ctext, 1 node)"));
}

TEST_F(Scripted, PanelsTakeEditsAndButtonsAndWriteBackExactValues) {
  std::string label = "BS0001";
  double height = 0.1 + 0.2;  // shown as "0.3", which would read back as another double
  double power = 20.0;
  int status = 0;
  int count = 7;
  bool street = false;
  kit::panel p("Base station");
  p.text_item("\\bf Edit\\n");
  p.string_item("Label: ", label);
  p.double_item("Height [m]: ", height);
  p.double_item("Max. power [W]: ", power);
  p.choice_item("Status: ", status, std::vector<std::string>{"usable", "fixed", "excluded"});
  p.int_item("Count: ", count);
  p.bool_item("Only in street", street);
  p.fbutton("Ok", 0);
  p.button("Cancel", 1);
  p.button("Reset", 2);

  script({"press Reset"});
  // Pressing a button returns its number without edits; Reset gives 2.
  EXPECT_EQ(p.open(), 2);
  EXPECT_EQ(height, 0.1 + 0.2) << "an unedited real keeps its exact double";
  EXPECT_TRUE(has_line("panel: \"Base station\" | Label: BS0001 | Height [m]: 0.3 | Max. power [W]: 20 | "
                       "Status: usable | Count: 7 | Only in street false | [Ok] [Cancel] [Reset]"));

  // set names an item by its label, with or without the trailing colon; a choice takes one of its
  // strings and stores its index, excluded giving 2; a bool takes yes.
  script({"set Label = BS0009", "set Max. power [W] = 12.5", "set Status: = excluded", "set Count = 3",
          "set Only in street = yes", "press Ok"});
  EXPECT_EQ(p.open(), 0);
  EXPECT_EQ(label, "BS0009");
  EXPECT_EQ(power, 12.5);
  // Height was never set, so its exact double survives the panel showing it as 0.3.
  EXPECT_EQ(height, 0.1 + 0.2);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(street);

  struct bad_case {
    const char* line;
    const char* reason;
  };
  // An int item refuses 3.5, and a real item refuses a unit after the number.
  const bad_case bad[] = {
      {"set Count = 3.5", "\"3.5\" is not a value of the item \"Count:\""},
      {"set Status = broken", "is not a value of the item \"Status:\""},
      {"set Height [m] = 12 m", "is not a value of the item \"Height [m]:\""},
      {"set Colour = red", "has no item \"Colour\""},
      {"press Apply", "has no button \"Apply\""},
      {"ack", "does not answer an answer to the panel \"Base station\""},
      {"file /tmp/x.dtx", "is not a file dialog"},
  };
  for (const bad_case& c : bad) {
    kit::scripted_backend fresh;
    fresh.set_failure_handler([](const std::string& why) { throw script_failure(why); });
    kit::install_backend(&fresh);
    fresh.queue_line(c.line);
    const std::string why = failure_of([&] { p.open(); });
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.line << " -> " << why;
    kit::install_backend(&backend_);
  }
}

TEST_F(Scripted, FileActionsAnswerTheFileDialogThroughItsFields) {
  std::string dir = "/", name = "old.dtx";
  std::vector<std::string> changes;
  kit::panel p("Load Terrain");
  int dir_item = -1;
  dir_item = p.string_item("Directory: ", dir, {}, 10, [&](const std::string& text) {
    changes.push_back(text);
    // dir_item is already assigned here, since the callback runs only during open; get_call_item
    // gives the index of the item whose callback is running.
    EXPECT_EQ(p.get_call_item(), dir_item);
    p.set_menu(p.get_call_item(), {"/", "/tmp/"}, 10);
  });
  p.string_item("File name: ", name, {}, 10);
  p.button("Up", 0);
  p.fbutton("Load", 1);
  p.button("Cancel", 2);

  script({"file /data/city/terrain.dat", "file cancel"});
  // The file line splits its path into a directory with a trailing slash and a name, fills the two
  // fields, runs the directory callback once and returns 1, the Load fbutton's number.
  EXPECT_EQ(p.open(), 1);
  EXPECT_EQ(dir, "/data/city/");
  EXPECT_EQ(name, "terrain.dat");
  EXPECT_EQ(changes, std::vector<std::string>{"/data/city/"}) << "the directory field's callback runs";
  EXPECT_EQ(p.items()[dir_item].menu, (std::vector<std::string>{"/", "/tmp/"}));
  // file cancel returns 2, the Cancel button's number.
  EXPECT_EQ(p.open(), 2);
  EXPECT_EQ(name, "terrain.dat") << "cancel edits nothing";
}
