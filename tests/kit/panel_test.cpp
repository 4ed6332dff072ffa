// What a panel's number fields take from the text the user typed, and how its string items'
// callbacks follow edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "kit/panel.h"
#include "support/recording_services.h"

namespace {

TEST(PanelFields, NumberFieldsTakeOnlyFiniteNumbersAndIntegersInRange) {
  struct Case {
    const char* text;
    bool real_taken;
    double real;
    bool int_taken;
    int integer;
  };
  const std::vector<Case> cases = {
      {" 12.5 ", true, 12.5, false, 0},
      {"-3", true, -3.0, true, -3},
      {"1e3", true, 1000.0, false, 0},
      {"2147483647", true, 2147483647.0, true, 2147483647},
      {"2147483648", true, 2147483648.0, false, 0},
      {"-2147483649", true, -2147483649.0, false, 0},
      {"inf", false, 0, false, 0},
      {"-Infinity", false, 0, false, 0},
      {"nan", false, 0, false, 0},
      {"1e400", false, 0, false, 0},  // overflows to infinity
      {"", false, 0, false, 0},
      {"12abc", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double real = 7.0;
    int integer = 7;
    kit::panel p("Fields");
    const int r = p.double_item("Real: ", real);
    const int i = p.int_item("Integer: ", integer);
    EXPECT_EQ(p.write_item(r, c.text), c.real_taken);
    EXPECT_EQ(real, c.real_taken ? c.real : 7.0);
    EXPECT_EQ(p.write_item(i, c.text), c.int_taken);
    EXPECT_EQ(integer, c.int_taken ? c.integer : 7);
  }
}

// Edits that reach the panel while one of its callbacks runs (the window system runs while the
// callback shows a message) are written at once; their callbacks run after it, one at a time,
// with each item's newest text, the item that changed first first.
TEST(PanelCallbacks, EditsDuringACallbackRunTheirCallbacksAfterIt) {
  std::string directory = "/", file = "a";
  kit::panel p("Load Terrain");
  std::vector<std::pair<int, std::string>> calls;  // (get_call_item(), text)
  int depth = 0, deepest = 0;
  int dir_item = -1, file_item = -1;
  const auto follow = [&](const std::string& text) {
    deepest = std::max(deepest, ++depth);
    calls.emplace_back(p.get_call_item(), text);
    if (calls.size() == 1) {
      p.item_changed(dir_item, "/t");
      p.item_changed(file_item, "b");
      p.item_changed(dir_item, "/tmp/");
      EXPECT_EQ(directory, "/tmp/");
      EXPECT_EQ(file, "b");
      EXPECT_EQ(calls.size(), 1u);
    }
    --depth;
  };
  dir_item = p.string_item("Directory: ", directory, {}, 5, follow);
  file_item = p.string_item("File name: ", file, {}, 5, follow);
  p.item_changed(dir_item, "/x");
  EXPECT_EQ(deepest, 1);
  const std::vector<std::pair<int, std::string>> want = {{dir_item, "/x"}, {dir_item, "/tmp/"}, {file_item, "b"}};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(p.get_call_item(), -1);
  // A later edit calls back at once again.
  p.item_changed(file_item, "c");
  EXPECT_EQ(calls.back(), std::make_pair(file_item, std::string("c")));
  EXPECT_EQ(calls.size(), 4u);
}

// A callback that runs out of memory ends there: the exception never leaves the panel (it would
// cross the window system's event loop), the edits that came meanwhile are dropped, the user is
// told, and the next edit calls back again.
TEST(PanelCallbacks, ACallbackOutOfMemoryIsToldAndTheNextEditCallsBackAgain) {
  recording_services services;
  std::string directory = "/", file = "a";
  kit::panel p("Load Terrain");
  std::vector<std::string> calls;
  int dir_item = -1, file_item = -1;
  dir_item = p.string_item("Directory: ", directory, {}, 5, [&](const std::string& text) {
    calls.push_back(text);
    if (text == "/huge/") {
      p.item_changed(file_item, "b");  // an edit meanwhile, dropped with the callback's work
      throw std::bad_alloc();
    }
  });
  file_item = p.string_item("File name: ", file, {}, 5, [&](const std::string& text) { calls.push_back(text); });
  EXPECT_NO_THROW(p.item_changed(dir_item, "/huge/"));
  EXPECT_EQ(services.messages, std::vector<std::string>{"Not enough memory for this command."});
  EXPECT_EQ(p.get_call_item(), -1);
  EXPECT_EQ(directory, "/huge/");
  EXPECT_EQ(file, "b");
  p.item_changed(file_item, "c");
  EXPECT_EQ(calls, (std::vector<std::string>{"/huge/", "c"}));
}

}  // namespace
