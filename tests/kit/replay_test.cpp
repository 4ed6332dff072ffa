/*
 * Tests the replay scripts: parsing of each action kind and the error naming the line of a
 * malformed one, then a small menu-bar program driven by scripts through run_replay, checked by
 * its transcript and its return codes. A death test covers scripts that cannot drive the program,
 * which end the process with exit code 2 and a reason. Scripts are written to temporary files
 * whose names include the process id, and each test removes its files at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "kit/backend.h"
#include "kit/replay.h"
#include "kit/scripted_backend.h"
#include "kit/window.h"

namespace {

std::string write_script(const std::string& name, const std::string& text) {
  // The ofstream is a temporary, so it is flushed and closed at the end of this statement, before
  // the path is returned and read.
  const auto path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".replay");
  std::ofstream(path) << text;
  return path.string();
}

// A small program in the shape of the real one: a main window with a bar, a loop until "Exit".
int tiny_program() {
  // Static so the captureless Exit lambda can set it; reset on each call because one process runs
  // tiny_program several times.
  static bool quit;
  quit = false;
  kit::menu file;
  kit::window w(200, 200, "Tiny");
  // The expected transcript line "message: Tiny about" shows this text without its colour markers.
  file.button("About", [&](int) { w.acknowledge("\\red Tiny\\blue  about"); });
  w.button("File", file);
  w.button("Exit", [](int) { quit = true; });
  w.make_menu_bar(2);
  w.display(kit::place_max, kit::place_min);
  while (!quit) kit::read_event();
  return 0;
}

}  // namespace

TEST(ReplayScript, ParsesEveryActionAndNamesTheLineOfAMalformedOne) {
  std::istringstream good(
      "# start\n"
      "menu Run/Compute Assignment\r\n"
      "\n"
      "  file examples/bs.dtx\n"
      "file cancel\n"
      "set X-coordinate [m]: = 12.5\n"
      "press Ok\n"
      "ack\n"
      "answer no\n"
      "click 10 -2.5\n"
      "click 1 2 right\n"
      "expect-message No assignment\n"
      "expect-status  Assignment with all\n");
  std::vector<kit::script_action> actions;
  std::string error;
  ASSERT_TRUE(kit::parse_script(good, actions, error)) << error;
  using k = kit::script_action::kind;
  const k kinds[] = {k::menu, k::file, k::file_cancel, k::set, k::press, k::ack, k::answer,
                     k::click, k::click, k::expect_message, k::expect_status};
  ASSERT_EQ(actions.size(), std::size(kinds));
  for (std::size_t i = 0; i < actions.size(); ++i) EXPECT_EQ(actions[i].what, kinds[i]) << i;
  EXPECT_EQ(actions[0].path, "Run/Compute Assignment");
  EXPECT_EQ(actions[0].line, 2);
  EXPECT_EQ(actions[1].path, "examples/bs.dtx");
  EXPECT_EQ(actions[3].label, "X-coordinate [m]:");
  EXPECT_EQ(actions[3].value, "12.5");
  EXPECT_FALSE(actions[6].yes);
  // "click 10 -2.5" names no button, so it gets the left button.
  EXPECT_EQ(actions[7].y, -2.5);
  EXPECT_EQ(actions[7].button, kit::mouse_left);
  EXPECT_EQ(actions[8].button, kit::mouse_right);
  // The extra space after the keyword is not kept in the value.
  EXPECT_EQ(actions[10].value, "Assignment with all");

  struct bad_case {
    const char* text;
    const char* error;
  };
  const bad_case bad[] = {
      {"ack\njump 3\n", "line 2: unknown action `jump`"},
      {"menu\n", "line 1: menu needs a label path"},
      {"set Height 3\n", "line 1: set needs LABEL = VALUE"},
      {"answer maybe\n", "line 1: answer needs yes or no"},
      {"click 1\n", "line 1: click needs X Y [left|middle|right]"},
      {"click 1 2 side\n", "line 1: click button must be left, middle or right"},
      {"expect-status\n", "line 1: expect-status needs a text"},
  };
  for (const bad_case& c : bad) {
    std::istringstream in(c.text);
    std::vector<kit::script_action> out;
    std::string why;
    EXPECT_FALSE(kit::parse_script(in, out, why)) << c.text;
    EXPECT_EQ(why, c.error) << c.text;
  }
}

TEST(ReplayRunner, RunsTheProgramToTheEndOfTheScriptAndPrintsTheTranscript) {
  // The backend in place is saved here and reinstalled at the end.
  kit::backend* previous = kit::install_backend(nullptr);
  const std::string script = write_script("about", "menu File/About\nack\nexpect-message about\nmenu Exit\n");
  std::ostringstream out;
  EXPECT_EQ(kit::run_replay(script, tiny_program, out), 0) << out.str();
  EXPECT_EQ(out.str(),
            "window: new \"Tiny\" 200x200\n"
            "window: menu bar \"Tiny\": File | Exit\n"
            "window: display \"Tiny\" 200x200\n"
            "window: menu File/About\n"
            "message: Tiny about\n"
            "window: menu Exit\n");

  const std::string left_over = write_script("left", "menu Exit\nmenu File/About\n");
  std::ostringstream out2;
  EXPECT_EQ(kit::run_replay(left_over, tiny_program, out2), 1);
  EXPECT_NE(out2.str().find("the program ended before line 2 `menu File/About`"), std::string::npos) << out2.str();

  const std::string malformed = write_script("bad", "menu Exit\nfly away\n");
  std::ostringstream out3;
  // A malformed script returns 2, and so does a script path that cannot be read.
  EXPECT_EQ(kit::run_replay(malformed, tiny_program, out3), 2);
  EXPECT_NE(out3.str().find("line 2: unknown action `fly`"), std::string::npos) << out3.str();
  EXPECT_EQ(kit::run_replay("/nonexistent/x.replay", tiny_program, out3), 2);
  kit::install_backend(previous);
  std::filesystem::remove(script);
  std::filesystem::remove(left_over);
  std::filesystem::remove(malformed);
}

TEST(ReplayRunnerDeathTest, AScriptThatDoesNotMatchEndsTheProcessWithItsReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string stuck = write_script("stuck", "menu File/About\nmenu Exit\n");
  const std::string ended = write_script("ended", "menu File/About\nack\n");
  EXPECT_EXIT(kit::run_replay(stuck, tiny_program, std::cout), ::testing::ExitedWithCode(2),
              "line 2 `menu Exit` does not answer the message box \"Tiny about\"");
  EXPECT_EXIT(kit::run_replay(ended, tiny_program, std::cout), ::testing::ExitedWithCode(2),
              "the script has ended while the program waits for an event");
  std::filesystem::remove(stuck);
  std::filesystem::remove(ended);
}
