// The whole program on the scripted backend: start-up, the bar, About and Help, then
// "Compute Assignment" on stations and users set up here, and "Exit".
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/menus.h"
#include "app/planner.h"
#include "app/program.h"
#include "kit/rich_text.h"
#include "kit/scripted_backend.h"
#include "support/program_backend.h"
#include "support/transcript.h"
#include "kit/window.h"
#include "engine/assignment.h"
#include "support/stations.h"
#include "traffic/poly_distribution.h"

namespace {

// Each cellvane_main call plays the lines queued before it up to "menu Exit". planner is global
// and survives between calls, so each stage queues its script, runs the program again and sees the
// earlier stage's assignment.
TEST(Program, StartUpAboutHelpThenComputeAssignment) {
  kit::scripted_backend& backend = program_backend();

  // Stations, users and their ranges are set directly on the planner instead of being loaded from
  // files.
  planner.propagation_model = 0;  // simple model: no terrain needed
  planner.stations = {station_at(0, 0, 0), station_at(1000, 0, 1)};
  planner.stations_lower_left = {0, 0};
  planner.stations_upper_right = {1000, 0};
  planner.users = {user_at(50, 10, 0), user_at(120, -30, 1), user_at(960, 20, 2), user_at(900, 0, 3)};
  planner.users_lower_left = {50, -30};
  planner.users_upper_right = {960, 20};

  // The backend is shared by all tests, so from marks where this test's transcript lines begin.
  const std::size_t from = backend.transcript().size();
  // Each "ack" answers the message shown by the menu entry just before it.
  for (const char* line : {"menu About", "ack", "menu Help", "ack", "menu File/About", "ack", "menu Exit"})
    ASSERT_TRUE(backend.queue_line(line));
  EXPECT_EQ(cellvane_main(), 0);
  ASSERT_NE(planner.window, nullptr);
  std::vector<std::string> bar;
  for (const kit::menu_entry& e : planner.window->bar_entries()) bar.push_back(e.label);
  EXPECT_EQ(bar, (std::vector<std::string>{"About", "File", "Set", "Run", "Exit", "Help"}));
  EXPECT_TRUE(planner.window->has_menu_bar());
  EXPECT_TRUE(planner.window->panel_enabled());
  // Before any command refits it, the view keeps its start-up range, 0 to 100 in x, not the
  // stations' 0 to 1000.
  EXPECT_DOUBLE_EQ(planner.window->xmin(), 0.0);
  EXPECT_DOUBLE_EQ(planner.window->xmax(), 100.0);
  EXPECT_DOUBLE_EQ(planner.window->ymin(), 0.0);
  const auto messages = with_prefix(backend, "message: ", from);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_NE(messages[0].find("a valuable planning tool for UMTS mobile networks"), std::string::npos);
  EXPECT_NE(messages[1].find("See the accompanying documentation"), std::string::npos);
  // File/About shows the same text as About on the bar.
  EXPECT_EQ(messages[2], messages[0]);
  // About and Help change nothing.
  EXPECT_EQ(planner.assignment, nullptr);
  EXPECT_EQ(planner.stations.size(), 2u);
  EXPECT_EQ(planner.users.size(), 4u);
  // A serving_tx of -1 means the user is served by no station yet.
  EXPECT_EQ(planner.users.front().serving_tx, -1);
  EXPECT_FALSE(planner.status_shown);

  for (const char* line : {"menu Run/Compute Assignment", "menu Exit"}) ASSERT_TRUE(backend.queue_line(line));
  EXPECT_EQ(cellvane_main(), 0);
  // The status text starts with a space; the transcript later shows it as "status:  ..." with two
  // spaces.
  EXPECT_EQ(backend.last_status(), " Assignment with all base stations found.");
  ASSERT_NE(planner.assignment, nullptr);
  EXPECT_TRUE(planner.assignment->succeeded);
  EXPECT_TRUE(planner.window->panel_enabled());
  // Each segment joins a user to its serving station, in user order: the users at x 50 and 120 go
  // to (0,0), those at 960 and 900 to (1000,0).
  std::vector<std::pair<kit::point, kit::point>> segments;
  for (const kit::draw_op& op : kit::scripted_backend::display_list(*planner.window))
    if (op.what == kit::draw_op::kind::segment) segments.emplace_back(op.pts[0], op.pts[1]);
  const std::vector<std::pair<kit::point, kit::point>> want = {
      {{50, 10}, {0, 0}}, {{120, -30}, {0, 0}}, {{960, 20}, {1000, 0}}, {{900, 0}, {1000, 0}}};
  EXPECT_EQ(segments, want);

  // No users: the command refuses and leaves the assignment alone.
  std::list<Rfn_Rx> users;
  // The swap empties the planner's users but keeps them here, so they can be put back after the
  // refusal.
  users.swap(planner.users);
  for (const char* line : {"menu Run/Compute Assignment", "ack", "menu Exit"}) ASSERT_TRUE(backend.queue_line(line));
  EXPECT_EQ(cellvane_main(), 0);
  EXPECT_EQ(backend.last_message(), "No base stations or mobile users. Nothing to do?");
  // The refusal leaves the assignment from the previous run in place.
  EXPECT_NE(planner.assignment, nullptr);
  users.swap(planner.users);

  // Every station excluded: a clean failure, no assignment left.
  for (Rfn_Tx& s : planner.stations) s.status = tx_excluded;
  for (const char* line : {"menu Run/Compute Assignment", "ack", "menu Exit"}) ASSERT_TRUE(backend.queue_line(line));
  EXPECT_EQ(cellvane_main(), 0);
  EXPECT_EQ(backend.last_message(), "No assignment with all base stations possible.");
  // Unlike the no-users refusal, a failed computation removes the earlier assignment.
  EXPECT_EQ(planner.assignment, nullptr);
  EXPECT_TRUE(planner.window->panel_enabled());
  // No queued line may be left unread; otherwise a script would have stopped early.
  EXPECT_EQ(backend.pending(), 0u);
}

TEST(Program, StatusTextStaysUntilTheFirstPressAfterItsCommand) {
  kit::scripted_backend& backend = program_backend();
  planner.propagation_model = 0;
  planner.stations = {station_at(0, 0, 0), station_at(1000, 0, 1)};
  planner.stations_lower_left = {0, 0};
  planner.stations_upper_right = {1000, 0};
  planner.users = {user_at(50, 10, 0), user_at(960, 20, 1)};
  planner.users_lower_left = {50, 10};
  planner.users_upper_right = {960, 20};
  // The filter below keeps status and message lines, menu picks other than the bar itself, clicks
  // and the closing of the status line.
  const std::size_t from = backend.transcript().size();
  // Compute twice (the menu pick of the second run writes a new text: the line stays), a press
  // removes it; a message-only command removes a text it did not write, after it has returned.
  for (const char* line : {"menu Run/Compute Assignment", "menu Run/Compute Assignment", "click 10 10",
                           "menu Run/Compute Assignment", "menu Help", "ack", "menu Exit"})
    ASSERT_TRUE(backend.queue_line(line));
  EXPECT_EQ(cellvane_main(), 0);
  std::vector<std::string> seen;
  for (std::size_t i = from; i < backend.transcript().size(); ++i) {
    const std::string& l = backend.transcript()[i];
    // These are progress texts written while the gain matrix is computed; they are not the result
    // line being tracked.
    if (l.rfind("status:  Computing", 0) == 0) continue;  // progress of the gain matrix
    if (l.rfind("status: ", 0) == 0 || l.rfind("message: ", 0) == 0 || (l.rfind("window: menu ", 0) == 0 && l.rfind("window: menu bar", 0) != 0) ||
        l.rfind("window: click ", 0) == 0 || l.rfind("window: status closed", 0) == 0)
      seen.push_back(l);
  }
  const std::string found = "status:  Assignment with all base stations found.";
  const std::string closed = "window: status closed \"Cellvane\"";
  // The second compute writes its text without a close in between. The click closes it, and Help's
  // message comes before the close, which shows the close happens after the command returns.
  const std::vector<std::string> want = {
      "window: menu Run/Compute Assignment", found, "window: menu Run/Compute Assignment", found,
      "window: click 10 10 left", closed, "window: menu Run/Compute Assignment", found,
      "window: menu Help", "message: " + std::string(help_text), closed, "window: menu Exit"};
  EXPECT_EQ(seen, want);
  EXPECT_FALSE(planner.status_shown);
  EXPECT_FALSE(planner.window->status_open());

  planner.delete_assignment();
  planner.stations.clear();
  planner.users.clear();
}

// Cancelling a Set dialog neither refits nor redraws. Best-set search parameters and the
// generation entries in File do both even when cancelled. Distributed mobile users is answered
// with "ack" because here it shows a message instead of a dialog.
TEST(Program, GenerationAndBestSetEntriesRefitAndRedrawEvenWhenCancelled) {
  kit::scripted_backend& backend = program_backend();
  struct Entry {
    const char* path;
    const char* answer;  // closes what the command opens
    bool redraws;
  };
  const std::vector<Entry> entries = {
      {"Set/Heights", "press Cancel", false},
      {"Set/UMTS parameters", "press Cancel", false},
      {"Set/Propagation parameters/Set model", "press Cancel", false},
      {"Set/Propagation parameters/Xia-Bertoni parameters", "press Cancel", false},
      {"Set/Propagation parameters/Simple parameters", "press Cancel", false},
      {"Set/Search parameters", "press Cancel", false},
      {"Set/Best-set search parameters", "press Cancel", true},
      {"File/Random base stations", "press Cancel", true},
      {"File/Mobile user distributions/Uniform mobile users", "press Cancel", true},
      {"File/Mobile user distributions/Distributed mobile users", "ack", true},
  };
  const std::size_t from = backend.transcript().size();
  for (const Entry& e : entries) {
    ASSERT_TRUE(backend.queue_line(std::string("menu ") + e.path));
    ASSERT_TRUE(backend.queue_line(e.answer));
  }
  ASSERT_TRUE(backend.queue_line("menu Exit"));
  EXPECT_EQ(cellvane_main(), 0);
  // Per picked entry: did a refit (a new world range) and a redraw (a flush) follow?
  std::vector<std::string> picked;
  std::vector<bool> refit, flushed;
  for (std::size_t i = from; i < backend.transcript().size(); ++i) {
    const std::string& l = backend.transcript()[i];
    if (l.rfind("window: menu ", 0) == 0 && l.rfind("window: menu bar", 0) != 0) {
      // 13 is the length of "window: menu ", so the pushed value is the bare menu path.
      picked.push_back(l.substr(13));
      refit.push_back(false);
      flushed.push_back(false);
    } else if (!picked.empty() && l.rfind("window: init ", 0) == 0) {
      refit.back() = true;
    } else if (!picked.empty() && l.rfind("window: flush ", 0) == 0) {
      flushed.back() = true;
    }
  }
  // The extra pick is the final "menu Exit".
  ASSERT_EQ(picked.size(), entries.size() + 1);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    EXPECT_EQ(picked[k], entries[k].path);
    EXPECT_EQ(refit[k], entries[k].redraws) << entries[k].path;
    EXPECT_EQ(flushed[k], entries[k].redraws) << entries[k].path;
  }
  EXPECT_TRUE(planner.window->panel_enabled());
}

TEST(Program, ClosingTheMainWindowActsAsExit) {
  program_backend();
  ASSERT_TRUE(program_backend().queue_line("menu Exit"));
  EXPECT_EQ(cellvane_main(), 0);
  // The flag is cleared first, so the check proves that handle_close set it.
  quit_requested = false;
  planner.window->handle_close();
  EXPECT_TRUE(quit_requested);
  EXPECT_TRUE(planner.window->is_displayed()) << "the window stays until the program ends";
}

TEST(Program, AboutNoticeNamesTheProductInRedAndTheRestInBlue) {
  // Spans are coloured runs of text; when the rest is joined, line breaks become spaces so the
  // sentences can be searched.
  const std::vector<kit::text_span> spans = kit::parse_rich_text(about_text);
  ASSERT_FALSE(spans.empty());
  EXPECT_EQ(spans.front().text, "Cellvane ");
  EXPECT_EQ(spans.front().color, kit::red);
  std::string rest;
  for (std::size_t i = 1; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i].color, kit::blue) << i;
    rest += spans[i].line_break ? " " : spans[i].text;
  }
  EXPECT_NE(rest.find("a valuable planning tool for UMTS mobile networks"), std::string::npos) << rest;
  EXPECT_NE(rest.find("no warranty of any kind, neither for the functionality of the program nor for the "
                      "correctness of its output results"),
            std::string::npos)
      << rest;
  EXPECT_EQ(std::string(help_text),
            "See the accompanying documentation which you can easily browse with your favorite web-Browser.");
}

TEST(Program, RemovingTheDistributionRedrawsTheMainViewWithoutItsOutline) {
  kit::scripted_backend& backend = program_backend();
  planner.stations = {station_at(0, 0, 0), station_at(1000, 0, 1)};
  planner.stations_lower_left = {0, 0};
  planner.stations_upper_right = {1000, 0};
  std::istringstream file("1 4 -500 -200 1500 -200 1500 300 -500 300 5");
  // The distribution is handed to the planner, and the removal command below leaves
  // planner.distribution null.
  auto* polygons = new Rfn_RxPolyDistribution(file);
  ASSERT_TRUE(polygons->valid);
  planner.distribution = polygons;
  // Outlines are the yellow polygons in the window's current display list.
  const auto outlines = [] {
    std::vector<std::vector<kit::point>> out;
    for (const kit::draw_op& op : kit::scripted_backend::display_list(*planner.window))
      if (op.what == kit::draw_op::kind::polygon && op.color == kit::yellow) out.push_back(op.pts);
    return out;
  };
  // Removing the terrain (there is none) redraws the view with the outline; removing the
  // distribution redraws it without, fitted to the stations alone.
  for (const char* line : {"menu File/Remove/Terrain", "menu Exit"}) ASSERT_TRUE(backend.queue_line(line));
  EXPECT_EQ(cellvane_main(), 0);
  EXPECT_EQ(outlines().size(), 1u);
  // With the distribution present, the view is fitted to include its outline, reaching -700 in x.
  EXPECT_DOUBLE_EQ(planner.window->xmin(), -700.0);
  for (const char* line : {"menu File/Remove/Distribution parameters", "menu Exit"})
    ASSERT_TRUE(backend.queue_line(line));
  EXPECT_EQ(cellvane_main(), 0);
  EXPECT_EQ(planner.distribution, nullptr);
  EXPECT_TRUE(outlines().empty());
  // Without the distribution, the fit uses the stations alone: 0 to 1000 widened by a tenth of the
  // width on each side, giving -100.
  EXPECT_DOUBLE_EQ(planner.window->xmin(), -100.0);
  EXPECT_FALSE(kit::scripted_backend::display_list(*planner.window).empty());
  planner.stations.clear();
}

// Every entry of a menu as its label path, sub-menus opened in place, separators as "---".
void menu_paths(const kit::menu& m, const std::string& prefix, std::vector<std::string>& out) {
  // Sub-menus are walked depth-first, and their label plus '/' is prefixed to each inner entry.
  for (const kit::menu_entry& e : m.entries()) {
    if (e.what == kit::menu_entry::kind::separator) {
      out.push_back(prefix + "---");
    } else if (e.what == kit::menu_entry::kind::submenu) {
      // An ASSERT in a void helper only returns from the helper on failure, and the caller's
      // comparison then reports the shortened list.
      ASSERT_NE(e.sub, nullptr) << e.label;
      menu_paths(*e.sub, prefix + e.label + "/", out);
    } else {
      out.push_back(prefix + e.label);
    }
  }
}

TEST(Program, MenusHoldTheirEntriesInOrderWithTheirSeparators) {
  // The global menus are filled directly without running the program, so only their structure is
  // checked.
  fill_file_menu();
  fill_set_menu();
  fill_run_menu();
  std::vector<std::string> file, set, run;
  menu_paths(file_menu, "", file);
  menu_paths(set_menu, "", set);
  menu_paths(run_menu, "", run);
  EXPECT_EQ(file, (std::vector<std::string>{"About", "---", "Load terrain", "Load base stations",
                                            "Load mobile users",
                                            "Load distribution parameters/Grid distribution",
                                            "Load distribution parameters/Polygon distribution", "---",
                                            "Remove/Distribution parameters", "Remove/Terrain", "---",
                                            "Store assignment", "---", "Random base stations",
                                            "Mobile user distributions/Uniform mobile users",
                                            "Mobile user distributions/Distributed mobile users",
                                            "Mobile user distributions/IMT2000 mobile users", "---", "Exit"}));
  EXPECT_EQ(set, (std::vector<std::string>{"Heights", "UMTS parameters", "Propagation parameters/Set model",
                                           "Propagation parameters/---",
                                           "Propagation parameters/Xia-Bertoni parameters",
                                           "Propagation parameters/Simple parameters", "Search parameters",
                                           "Best-set search parameters", "---", "Base station"}));
  EXPECT_EQ(run, (std::vector<std::string>{"Compute Assignment", "---", "Simple search algorithm",
                                           "Best-set search algorithm", "---", "Draw pathloss coverage",
                                           "Draw distribution parameters", "Draw terrain", "Draw building clutter"}));
}

}  // namespace
