// The file dialog and the File menu's load, remove and store commands, on the scripted window-kit
// backend over a private temporary directory tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/file_commands.h"
#include "app/file_dialog.h"
#include "app/planner.h"
#include "kit/directory.h"
#include "kit/scripted_backend.h"
#include "kit/window.h"
#include "maps/terrain.h"
#include "support/scripted_test.h"
#include "support/terrain_files.h"
#include "support/text_files.h"
#include "engine/assignment.h"
#include "engine/link_data.h"
#include "support/transcript.h"
#include "support/unprivileged.h"
#include "traffic/distribution.h"

namespace fs = std::filesystem;

namespace {

// Passes every service on to the controller and notes the file dialog's lists each time a
// message box opens: the lists as the open dialog offers them.
class ListsAtMessages : public kit::services {
 public:
  explicit ListsAtMessages(kit::services& inner) : inner_(inner) {}
  void message(const std::string& text) override {
    files.push_back(file_dialog_file_list());
    directories.push_back(file_dialog_directory_list());
    inner_.message(text);
  }
  bool confirm(const std::string& q) override { return inner_.confirm(q); }
  void status(const std::string& text) override { inner_.status(text); }
  void redraw() override { inner_.redraw(); }
  bool read_click(const std::string& prompt, kit::point& p) override { return inner_.read_click(prompt, p); }

  std::vector<std::vector<std::string>> files;
  std::vector<std::vector<std::string>> directories;

 private:
  kit::services& inner_;
};

class FileCommands : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    previous_services_ = kit::install_services(&planner_);
    // Named after the process and the test: runs side by side never share a tree.
    root_ = fs::temp_directory_path() /
            ("cellvane-files-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "data" / "b-dir");
    fs::create_directories(root_ / "data" / "a dir");
    planner_.open_main_window();
  }
  void TearDown() override {
    delete planner_.window;
    planner_.window = nullptr;
    kit::install_services(previous_services_);
    ScriptedTest::TearDown();
    fs::remove_all(root_);
  }
  std::string path(const std::string& rel) const { return (root_ / rel).string(); }
  void write(const std::string& rel, const std::string& text) {
    std::ofstream out(path(rel), std::ios::binary);
    out << text;
  }
  void queue(std::initializer_list<std::string> lines) {
    for (const std::string& l : lines) ASSERT_TRUE(backend_.queue_line(l)) << l;
  }
  std::vector<std::string> messages() const { return with_prefix(backend_, "message: "); }
  // A 50 x 50 terrain of 4 m cells over [0, 200] x [0, 200], written as t.map and t.urb.
  std::string write_terrain() {
    EXPECT_TRUE(write_terrain_files(path("t.map"), raster(50, 50, 2.0, 2.0, 4.0),
                                    [](std::uint32_t, std::uint32_t) { return std::int16_t(5); },
                                    [](std::uint32_t, std::uint32_t) { return false; }));
    return path("t.map");
  }
  // Gives the controller a stand-in assignment record so the tests can see it deleted.
  void give_assignment() {
    if (planner_.assignment == nullptr) planner_.assignment = new Rfn_Assignment(&store_, 1, {});
    planner_.assignment->succeeded = true;
  }

  kit::services* previous_services_ = nullptr;
  Rfn_LinkData store_;
  Rfn_Planner planner_;
  fs::path root_;
};

TEST_F(FileCommands, DialogListsDirectoriesAndFilesOfTheExtension) {
  write(std::string("data/") + "bs.dtx", "");
  write("data/z.dtx", "");
  write("data/A.dtx", "");
  write("data/other.txt", "");
  Rfn_Filename name(path("data/bs.dtx"), ".dtx", false);
  const std::string d = path("data") + "/";
  ASSERT_TRUE(refresh_directory_list(d));
  // The root and every deeper prefix, the directory itself, then its sub-directories sorted.
  const std::vector<std::string>& dirs = file_dialog_directory_list();
  ASSERT_GE(dirs.size(), 3u);
  EXPECT_EQ(dirs.front(), "/");
  EXPECT_EQ(dirs[dirs.size() - 3], d);
  EXPECT_EQ(dirs[dirs.size() - 2], d + "a dir/");
  EXPECT_EQ(dirs.back(), d + "b-dir/");
  // A directory that cannot be listed keeps the prefixes of the last listing.
  EXPECT_FALSE(refresh_directory_list(path("missing") + "/"));
  EXPECT_EQ(file_dialog_directory_list().back(), d);

  // The open dialog shows bs.dtx first (twice: it exists), then the *.dtx files in byte order.
  queue({"file cancel"});
  std::string full;
  EXPECT_FALSE(name.file_dialog("Load", "Base station", planner_.window, full));
  EXPECT_EQ(full, path("data/bs.dtx"));
  bool seen = false;
  for (const std::string& l : backend_.transcript())
    if (l.rfind("panel: \"Load Base station\"", 0) == 0) {
      seen = true;
      EXPECT_NE(l.find("Directory: " + d), std::string::npos) << l;
      EXPECT_NE(l.find("File name: bs.dtx"), std::string::npos) << l;
    }
  EXPECT_TRUE(seen);
  // After the dialog its lists are empty again.
  EXPECT_TRUE(file_dialog_file_list().empty());
  EXPECT_TRUE(file_dialog_directory_list().empty());

  // While the dialog is open (seen at a failed check's message): the name first, then only the
  // *.dtx files; after "Up" the lists of the parent directory.
  write("top.dtx", "");
  ListsAtMessages seen_lists(planner_);
  kit::install_services(&seen_lists);
  queue({"set File name = sub/", "press Load", "ack", "press Up", "set File name = sub/", "press Load", "ack",
         "file cancel"});
  EXPECT_FALSE(name.file_dialog("Load", "Base station", planner_.window, full));
  kit::install_services(&planner_);
  ASSERT_EQ(seen_lists.files.size(), 2u);
  EXPECT_EQ(seen_lists.files[0], (std::vector<std::string>{"bs.dtx", "A.dtx", "bs.dtx", "z.dtx"}));
  EXPECT_EQ(seen_lists.directories[0].back(), d + "b-dir/");
  EXPECT_EQ(seen_lists.files[1], (std::vector<std::string>{"top.dtx"}));
  const std::vector<std::string>& up = seen_lists.directories[1];
  EXPECT_EQ(up.front(), "/");
  EXPECT_EQ(up[up.size() - 2], root_.string() + "/");
  EXPECT_EQ(up.back(), d);
}

TEST_F(FileCommands, DirectoryFieldListsOnlyATextEndingWithASeparator) {
  write("data/bs.dtx", "");
  const std::string data = path("data");
  const struct {
    std::string text;
    std::vector<std::string> files;
  } cases[] = {
      {data + "/", {"bs.dtx"}},
      {data + "\\", {"bs.dtx"}},
      {data, {}},
      {path("missing") + "/", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(refresh_file_list(path("data")));  // a non-empty list to start from
    on_directory_chosen(c.text);
    EXPECT_EQ(file_dialog_file_list(), c.files);
  }
}

TEST_F(FileCommands, FileListIsSortedAndFallsBackToTheRootWithAMessage) {
  write("data/z.dtx", "");
  write("data/A.dtx", "");
  write("data/bs.dtx", "");
  ASSERT_TRUE(refresh_file_list(path("data")));
  EXPECT_EQ(file_dialog_file_list(), (std::vector<std::string>{"A.dtx", "bs.dtx", "z.dtx"}));
  queue({"ack"});
  ASSERT_TRUE(refresh_file_list(path("nowhere")));
  EXPECT_EQ(messages().back(),
            "Specified directory is not accessible. Using local directory for dialog instead. Check values in "
            "advanced settings.");
  EXPECT_EQ(file_dialog_file_list(), kit::get_files("/", "*"));
}

TEST_F(FileCommands, DialogChecksAndButtons) {
  const std::string data = path("data") + "/";
  struct Case {
    const char* what;
    std::vector<std::string> script;
    bool accepted;
    std::string result;  // full path afterwards
    std::vector<std::string> messages;
  };
  const std::string old = path("data/bs.dtx");
  const Case cases[] = {
      {"cancel keeps the name", {"file cancel"}, false, old, {}},
      {"a bare name joins the directory field", {"set File name = new.dtx", "press Load"}, true, data + "new.dtx", {}},
      {"a typed absolute path is the whole path",
       {"set File name = " + path("data/a dir/x.dtx"), "press Load"},
       true,
       path("data/a dir/x.dtx"),
       {}},
      {"no extension is supplied", {"set File name = plain", "press Load"}, true, data + "plain", {}},
      {"a name ending with a separator",
       {"set File name = sub/", "press Load", "ack", "file cancel"},
       false,
       old,
       {"File name is not valid."}},
      {"a directory that does not exist",
       {"set Directory = " + path("nowhere") + "/", "press Load", "ack", "file cancel"},
       false,
       old,
       {"Directory name is not valid."}},
      {"Up goes to the parent",
       {"press Up", "press Load"},
       true,
       root_.string() + "/bs.dtx",
       {}},
      {"Up at the root stays at the root", {"set Directory = /", "press Up", "press Up", "set File name = x.dtx", "press Load"}, true, "/x.dtx", {}},
      {"a directory typed with doubled separators is folded",
       {"set Directory = " + root_.string() + "//data/./", "press Load"},
       true,
       old,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = messages().size();
    Rfn_Filename name(old, ".dtx", false);
    for (const std::string& l : c.script) ASSERT_TRUE(backend_.queue_line(l)) << l;
    std::string full;
    EXPECT_EQ(name.file_dialog("Load", "Base station", planner_.window, full), c.accepted);
    EXPECT_EQ(full, c.result);
    EXPECT_EQ(name.full_path(), c.result);
    const std::vector<std::string> all = messages();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.messages);
    EXPECT_EQ(backend_.pending(), 0u);
  }
}

TEST_F(FileCommands, StationFileTable) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t count;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"renumbered in file order", "7 10 20\n3 30 40\n9 -5 60\n", 3, {}},
      {"empty file", " \n\t\n", 0, {}},
      {"last record cut off by the end of the file", "1 10 20\n2 30", 1, {}},
      {"CR LF line ends", "1 10 20\r\n2 30 40\r\n", 2, {}},
      {"letter in a number", "1 10 20\n2 3x 40\n", 0, {"Error while reading base station file."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    planner_.stations.assign(2, Rfn_Tx());
    give_assignment();
    write("bs.dtx", c.text);
    queue({"file " + path("bs.dtx")});
    for (std::size_t k = 0; k < c.messages.size(); ++k) queue({"ack"});
    const std::size_t before = messages().size();
    planner_.load_base_stations();
    EXPECT_EQ(planner_.stations.size(), c.count);
    EXPECT_EQ(planner_.assignment, nullptr);
    const std::vector<std::string> all = messages();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.messages);
    int k = 0;
    for (const Rfn_Tx& s : planner_.stations) {
      EXPECT_EQ(s.number, k++);
      EXPECT_EQ(s.position.z, planner_.bs_height_over_ground);
      EXPECT_EQ(s.max_power, planner_.tx_max_power);
      EXPECT_EQ(s.status, 0);
    }
  }
  // The last successful load set the box; the empty file's box is the empty box.
  write("bs.dtx", "7 10 20\n3 30 40\n9 -5 60\n");
  queue({"file " + path("bs.dtx")});
  planner_.load_base_stations();
  EXPECT_EQ(planner_.stations_lower_left, kit::point(-5, 20));
  EXPECT_EQ(planner_.stations_upper_right, kit::point(30, 60));
  EXPECT_EQ(planner_.stations.back().planar_position(), kit::point(-5, 60));
  write("bs.dtx", "");
  queue({"file " + path("bs.dtx")});
  planner_.load_base_stations();
  EXPECT_EQ(planner_.stations_lower_left, kit::point(DBL_MAX, DBL_MAX));
  EXPECT_EQ(planner_.stations_upper_right, kit::point(-DBL_MAX, -DBL_MAX));
}

TEST_F(FileCommands, UserFileTableWithoutATerrain) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<kit::point> positions;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"every record taken and renumbered, none dropped", "7 10 20\n3 -500 40\n9 900 -60\n",
       {{10, 20}, {-500, 40}, {900, -60}}, {}},
      {"empty file", " \n\t\n", {}, {}},
      {"last record cut off by the end of the file", "1 10 20\n2 30", {{10, 20}}, {}},
      {"CR LF line ends", "1 10 20\r\n2 30 40\r\n", {{10, 20}, {30, 40}}, {}},
      {"letter in a number", "1 10 20\n2 3x 40\n", {}, {"Error while reading mobile user file."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    planner_.users.assign(2, Rfn_Rx());
    give_assignment();
    write("mu.drx", c.text);
    queue({"file " + path("mu.drx")});
    for (std::size_t k = 0; k < c.messages.size(); ++k) queue({"ack"});
    const std::size_t before = messages().size();
    planner_.load_mobile_users();
    EXPECT_EQ(planner_.assignment, nullptr);
    const std::vector<std::string> all = messages();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.messages);
    ASSERT_EQ(planner_.users.size(), c.positions.size());
    int k = 0;
    for (const Rfn_Rx& u : planner_.users) {
      EXPECT_EQ(u.number, k);
      EXPECT_EQ(u.planar_position(), c.positions[static_cast<std::size_t>(k)]);
      EXPECT_EQ(u.position.z, planner_.user_height);
      EXPECT_EQ(u.ebn0_uplink, planner_.ebn0_uplink);
      ++k;
    }
    if (!c.messages.empty()) continue;
    // A successful load sets the box of its records; an empty file gives the empty box.
    kit::point ll(DBL_MAX, DBL_MAX), ur(-DBL_MAX, -DBL_MAX);
    for (const kit::point& p : c.positions) {
      ll = kit::point(std::min(ll.x, p.x), std::min(ll.y, p.y));
      ur = kit::point(std::max(ur.x, p.x), std::max(ur.y, p.y));
    }
    EXPECT_EQ(planner_.users_lower_left, ll);
    EXPECT_EQ(planner_.users_upper_right, ur);
  }
}

TEST_F(FileCommands, FilesThatCannotBeOpenedChangeNothing) {
  planner_.stations.assign(2, Rfn_Tx());
  give_assignment();
  const struct {
    std::string path;
  } cases[] = {{path("missing.dtx")}, {path("data")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    queue({"file " + c.path, "ack"});
    planner_.load_base_stations();
    EXPECT_EQ(messages().back(), "Cannot read base station file: " + c.path);
    EXPECT_EQ(planner_.stations.size(), 2u);
    EXPECT_NE(planner_.assignment, nullptr);
  }
}

// Each command's dialog (title and buttons), its status text and its message for a file that
// cannot be opened, word for word: the texts of one command must not stray into another.
TEST_F(FileCommands, EachCommandShowsItsOwnDialogStatusAndFailureTexts) {
  const std::string missing = path("missing.xyz");
  const std::string directory = path("data");
  const struct {
    const char* name;
    void (*run)(Rfn_Planner&);
    std::string file;
    std::string panel;
    std::string status;  // empty: the command shows none
    std::string message;
  } cases[] = {
      {"load terrain", [](Rfn_Planner& p) { p.load_terrain(); }, missing,
       "panel: \"Load Terrain\"", " Reading terrain file " + missing, "Cannot read terrain map file: " + missing},
      {"load base stations", [](Rfn_Planner& p) { p.load_base_stations(); }, missing,
       "panel: \"Load Base station\"", " Reading base station file " + missing,
       "Cannot read base station file: " + missing},
      {"load mobile users", [](Rfn_Planner& p) { p.load_mobile_users(); }, missing,
       "panel: \"Load Mobile user\"", " Reading mobile user file " + missing,
       "Cannot read mobile user file: " + missing},
      {"load grid distribution", [](Rfn_Planner& p) { p.load_distribution(1); }, missing,
       "panel: \"Load Mobile user distribution\"", " Reading distribution parameter file " + missing,
       "Cannot read mobile user distribution: " + missing},
      {"load polygon distribution", [](Rfn_Planner& p) { p.load_distribution(3); }, missing,
       "panel: \"Load Mobile user distribution\"", " Reading distribution parameter file " + missing,
       "Cannot read mobile user distribution: " + missing},
      {"store assignment", [](Rfn_Planner& p) { p.store_assignment(); }, directory,
       "panel: \"Store Assignment\"", "", "Cannot write assignment file: " + directory},
  };
  give_assignment();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = backend_.transcript().size();
    queue({"file " + c.file, "ack"});
    c.run(planner_);
    std::vector<std::string> panels, statuses;
    for (std::size_t i = before; i < backend_.transcript().size(); ++i) {
      const std::string& l = backend_.transcript()[i];
      if (l.rfind("panel: \"", 0) == 0) panels.push_back(l);
      if (l.rfind("status: ", 0) == 0) statuses.push_back(l.substr(8));
    }
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].rfind(c.panel + " | Directory: ", 0), 0u) << panels[0];
    const std::string verb = c.status.empty() ? "Store" : "Load";
    EXPECT_TRUE(panels[0].ends_with(" | [Up] [" + verb + "] [Cancel]")) << panels[0];
    EXPECT_EQ(statuses, c.status.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.status});
    EXPECT_EQ(messages().back(), c.message);
    EXPECT_EQ(backend_.pending(), 0u);
  }
}

TEST_F(FileCommands, UsersOffTheTerrainAreDroppedAndCounted) {
  planner_.terrain = new Rfn_Terrain();
  planner_.terrain->load(write_terrain());
  ASSERT_TRUE(planner_.terrain->loaded());
  write("mu.drx", "5 10 10\n6 500 10\n7 20 30\n8 -100 -50\n9 900 900\n1 199 1\n");
  queue({"file " + path("mu.drx"), "ack"});
  planner_.load_mobile_users();
  EXPECT_EQ(messages().back(), "3 users being not on terrain ignored.");
  ASSERT_EQ(planner_.users.size(), 3u);
  int k = 0;
  for (const Rfn_Rx& u : planner_.users) {
    EXPECT_EQ(u.number, k++);
    EXPECT_EQ(u.position.z, planner_.user_height);
    EXPECT_EQ(u.cell_x, planner_.terrain->grid().index_of_x(u.planar_position()));
  }
  EXPECT_EQ(planner_.users.back().planar_position(), kit::point(199, 1));
  // The box spans the dropped positions too.
  EXPECT_EQ(planner_.users_lower_left, kit::point(-100, -50));
  EXPECT_EQ(planner_.users_upper_right, kit::point(900, 900));

  // A malformed file: message, empty list.
  write("mu.drx", "5 10 10\n6 oops 10\n");
  queue({"file " + path("mu.drx"), "ack"});
  planner_.load_mobile_users();
  EXPECT_EQ(messages().back(), "Error while reading mobile user file.");
  EXPECT_TRUE(planner_.users.empty());
}

TEST_F(FileCommands, OneUserOffTheTerrainIsCountedAndNoneGivesNoMessage) {
  planner_.terrain = new Rfn_Terrain();
  planner_.terrain->load(write_terrain());
  ASSERT_TRUE(planner_.terrain->loaded());
  struct Case {
    const char* text;
    std::size_t kept;
    const char* message;  // null: none
  };
  const Case cases[] = {
      {"5 10 10\n6 500 10\n7 20 30\n", 2, "1 users being not on terrain ignored."},
      {"5 10 10\n7 20 30\n", 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write("mu.drx", c.text);
    const std::size_t before = messages().size();
    queue({"file " + path("mu.drx")});
    if (c.message != nullptr) queue({"ack"});
    planner_.load_mobile_users();
    EXPECT_EQ(planner_.users.size(), c.kept);
    const std::vector<std::string> m = messages();
    ASSERT_EQ(m.size(), before + (c.message != nullptr ? 1 : 0));
    if (c.message != nullptr) {
      EXPECT_EQ(m.back(), c.message);
    }
    EXPECT_EQ(backend_.pending(), 0u);
  }
}

TEST_F(FileCommands, TerrainAndDistributionLoadAndRemoveStates) {
  const std::string map = write_terrain();
  write("grid.drd", "ncols 2 nrows 2 xllcorner 0 yllcorner 0 cellsize 10 NODATA_value 0 1 2 3 4");
  write("poly.drd", "1 4 0 0 10 0 10 10 0 10 5");
  fs::copy_file(map, path("nourb.map"));  // no clutter file beside it

  // Good terrain with users and stations: both lists emptied with their messages, in order.
  planner_.users.assign(1, Rfn_Rx());
  planner_.stations.assign(1, Rfn_Tx());
  give_assignment();
  queue({"file " + map, "ack", "ack"});
  planner_.load_terrain();
  ASSERT_NE(planner_.terrain, nullptr);
  EXPECT_TRUE(planner_.users.empty());
  EXPECT_TRUE(planner_.stations.empty());
  EXPECT_EQ(planner_.assignment, nullptr);
  const std::vector<std::string> m = messages();
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(m[m.size() - 2], "The mobile users have been removed.");
  EXPECT_EQ(m.back(), "The base stations have been removed.");

  // With only stations, only the second message.
  planner_.stations.assign(1, Rfn_Tx());
  queue({"file " + map, "ack"});
  planner_.load_terrain();
  EXPECT_EQ(messages().back(), "The base stations have been removed.");

  // A terrain without clutter: the old terrain is gone, users and stations stay.
  planner_.users.assign(2, Rfn_Rx());
  planner_.stations.assign(2, Rfn_Tx());
  queue({"file " + path("nourb.map"), "ack", "ack"});
  planner_.load_terrain();
  EXPECT_EQ(planner_.terrain, nullptr);
  EXPECT_EQ(messages().back(), "Cannot read terrain map file: " + path("nourb.map"));
  EXPECT_EQ(planner_.users.size(), 2u);
  EXPECT_EQ(planner_.stations.size(), 2u);

  // Distributions: grid, then polygon replacing it, users untouched.
  queue({"file " + path("grid.drd")});
  planner_.load_distribution(1);
  ASSERT_NE(planner_.distribution, nullptr);
  EXPECT_EQ(planner_.distribution->upper_right(), kit::point(15, 15));
  queue({"file " + path("poly.drd")});
  planner_.load_distribution(3);
  ASSERT_NE(planner_.distribution, nullptr);
  EXPECT_EQ(planner_.distribution->upper_right(), kit::point(10, 10));
  EXPECT_EQ(planner_.users.size(), 2u);

  // A file the kind does not accept: no distribution, no users, no assignment.
  give_assignment();
  queue({"file " + path("poly.drd"), "ack"});
  planner_.load_distribution(1);
  EXPECT_EQ(planner_.distribution, nullptr);
  EXPECT_EQ(messages().back(), "Error while reading mobile user distribution file.");
  EXPECT_TRUE(planner_.users.empty());
  EXPECT_EQ(planner_.assignment, nullptr);

  // A missing file keeps the distribution.
  queue({"file " + path("grid.drd")});
  planner_.load_distribution(1);
  Rfn_RxDistribution* kept = planner_.distribution;
  queue({"file " + path("none.drd"), "ack"});
  planner_.load_distribution(3);
  EXPECT_EQ(planner_.distribution, kept);
  EXPECT_EQ(messages().back(), "Cannot read mobile user distribution: " + path("none.drd"));

  // Cancelled dialogs change nothing.
  queue({"file cancel"});
  planner_.load_distribution(3);
  EXPECT_EQ(planner_.distribution, kept);

  // Removing, also when there is nothing to remove.
  for (int k = 0; k < 2; ++k) {
    planner_.remove_distribution();
    planner_.remove_terrain();
    EXPECT_EQ(planner_.distribution, nullptr);
    EXPECT_EQ(planner_.terrain, nullptr);
  }
}

TEST_F(FileCommands, StoreRefusesMissingOrFailedAssignmentsAndReportsWriteFailures) {
  // No assignment: the message, no dialog.
  queue({"ack"});
  planner_.store_assignment();
  EXPECT_EQ(messages().back(), "No assignment available.");
  // A failed computation is not a result either.
  give_assignment();
  planner_.assignment->succeeded = false;
  queue({"ack"});
  planner_.store_assignment();
  EXPECT_EQ(messages().back(), "No assignment available.");
  EXPECT_EQ(backend_.pending(), 0u);

  planner_.assignment->succeeded = true;
  // Cancelled: nothing written.
  queue({"file cancel"});
  planner_.store_assignment();
  EXPECT_EQ(backend_.pending(), 0u);
  // A write that fails on a full device is reported, never taken as success.
  if (fs::exists("/dev/full")) {
    queue({"file /dev/full", "ack"});
    planner_.store_assignment();
    EXPECT_EQ(messages().back(), "Cannot write assignment file: /dev/full");
  }
  // A path that names a directory cannot be opened for writing.
  queue({"file " + path("data/a dir"), "ack"});
  planner_.store_assignment();
  EXPECT_EQ(messages().back(), "Cannot write assignment file: " + path("data/a dir"));
  // Nor a named pipe that nobody reads: refused at once instead of waiting for a reader, and left
  // a pipe.
  ASSERT_EQ(::mkfifo(path("pipe.dat").c_str(), 0644), 0);
  queue({"file " + path("pipe.dat"), "ack"});
  planner_.store_assignment();
  EXPECT_EQ(messages().back(), "Cannot write assignment file: " + path("pipe.dat"));
  EXPECT_TRUE(fs::is_fifo(path("pipe.dat")));
  // A good path is written and overwritten without a question.
  write("as.dat", "old content that is longer than nothing");
  queue({"file " + path("as.dat")});
  planner_.store_assignment();
  std::ifstream in(path("as.dat"));
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "# -----------------------------------");
  EXPECT_EQ(planner_.assignment_file.full_path(), path("as.dat"));
}

// Store writes the file the dialog's fields name as the file system resolves them: ".." after a
// relative component or a doubled separator goes up from that component, never into it.
TEST_F(FileCommands, StoreWritesTheFileTheFieldsNameAndNoOther) {
  const fs::path old_cwd = fs::current_path();
  fs::current_path(root_);
  give_assignment();
  write("data/b-dir/as.dat", "keep");
  struct Case {
    std::string directory;
    std::string file;
  };
  const Case cases[] = {
      {"data/b-dir/../", "as.dat"},
      {"data/b-dir/./../", "as.dat"},
      {path("data/b-dir") + "//../", "as.dat"},
      {"data/b-dir/", "../as.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory + c.file);
    fs::remove(path("data/as.dat"));
    queue({"set Directory = " + c.directory, "set File name = " + c.file, "press Store"});
    planner_.store_assignment();
    EXPECT_EQ(backend_.pending(), 0u);
    EXPECT_EQ(planner_.assignment_file.full_path(), path("data/as.dat"));
    EXPECT_TRUE(fs::exists(path("data/as.dat")));
    std::ifstream kept(path("data/b-dir/as.dat"));
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep");
  }
  fs::current_path(old_cwd);
}

// Storing onto the height file of the loaded terrain, which is mapped into memory: a file of one
// name is replaced and the terrain keeps its heights as they were loaded; one that would have to
// be written in place (it has a second name) is refused by any of its names, and unchanged.
TEST_F(FileCommands, StoreOntoTheLoadedTerrainFileKeepsTheTerrainsHeights) {
  const auto height = [](std::uint32_t col, std::uint32_t row) { return std::int16_t(col + 3 * row); };
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> hard_links, links;  // (new name, what it names)
    std::string target;
    bool written;
  } cases[] = {
      {"its only name", {}, {}, "t.map", true},
      {"a file with a second name", {{"other.map", "t.map"}}, {}, "t.map", false},
      {"the second name", {{"other.map", "t.map"}}, {}, "other.map", false},
      {"a link to the second name", {{"other.map", "t.map"}}, {{"link.map", "other.map"}}, "link.map", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"t.map", "other.map", "link.map"}) fs::remove(path(name));
    ASSERT_TRUE(write_terrain_files(path("t.map"), raster(50, 50, 2.0, 2.0, 4.0), height,
                                    [](std::uint32_t, std::uint32_t) { return false; }));
    for (const auto& [name, to] : c.hard_links) fs::create_hard_link(path(to), path(name));
    for (const auto& [name, to] : c.links) fs::create_symlink(to, path(name));
    const std::string old_bytes = read_all(path("t.map"));
    planner_.remove_terrain();
    planner_.terrain = new Rfn_Terrain();
    planner_.terrain->load(path("t.map"));
    ASSERT_TRUE(planner_.terrain->loaded());
    give_assignment();
    const std::size_t shown = messages().size();

    queue({"file " + path(c.target)});
    if (!c.written) queue({"ack"});
    planner_.store_assignment();
    EXPECT_EQ(backend_.pending(), 0u);
    if (c.written) {
      EXPECT_EQ(messages().size(), shown);
      EXPECT_EQ(read_all(path("t.map")).rfind("# -----------------------------------\n", 0), 0u);
    } else {
      ASSERT_EQ(messages().size(), shown + 1);
      EXPECT_EQ(messages().back(), "Cannot write assignment file: " + path(c.target));
      EXPECT_TRUE(read_all(path("t.map")) == old_bytes) << "the height file changed";
    }
    for (std::int32_t j = 0; j < 50; ++j)
      for (std::int32_t i = 0; i < 50; ++i)
        ASSERT_EQ(planner_.terrain->height(i, j), height(i, j)) << i << " " << j;
  }
  // The program runs on: the next Store writes.
  queue({"file " + path("as.dat")});
  planner_.store_assignment();
  EXPECT_EQ(read_all(path("as.dat")).rfind("# -----------------------------------\n", 0), 0u);
}

// Store as an ordinary user: a read-only file is refused with the message and kept; a file of the
// user's in a folder the user cannot write is written, in place.
TEST_F(FileCommands, StoreAsAnOrdinaryUserKeepsWhatProtectsTheFile) {
  give_assignment();
  const struct {
    const char* name;
    fs::perms file_mode, folder_mode;
    bool written;
  } cases[] = {
      {"a read-only file", fs::perms(0444), fs::perms(0755), false},
      {"a file in a folder the user cannot write", fs::perms(0644), fs::perms(0555), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root_ / "mine";
    if (fs::exists(folder)) fs::permissions(folder, fs::perms(0755));
    fs::remove_all(folder);
    fs::create_directories(folder);
    write("mine/as.dat", "old assignment\n");
    if (unprivileged::running_as_root()) {
      ASSERT_EQ(::chown(folder.c_str(), unprivileged::user_id, unprivileged::user_group), 0);
      ASSERT_EQ(::chown(path("mine/as.dat").c_str(), unprivileged::user_id, unprivileged::user_group), 0);
    }
    fs::permissions(path("mine/as.dat"), c.file_mode);
    fs::permissions(folder, c.folder_mode);
    const std::string target = path("mine/as.dat");

    const int status = unprivileged::as_user([&] {
      queue({"file " + target});
      if (!c.written) queue({"ack"});
      planner_.store_assignment();
      const std::vector<std::string> shown = messages();
      const bool refused = !shown.empty() && shown.back() == "Cannot write assignment file: " + target;
      return backend_.pending() == 0 && refused != c.written;
    });
    EXPECT_EQ(status, 0);
    const std::string text = read_all(target);
    if (c.written) {
      EXPECT_EQ(text.rfind("# -----------------------------------\n", 0), 0u);
    } else {
      EXPECT_EQ(text, "old assignment\n");
    }
    EXPECT_EQ(fs::status(target).permissions(), c.file_mode);
    fs::permissions(folder, fs::perms(0755));
  }
}

}  // namespace
