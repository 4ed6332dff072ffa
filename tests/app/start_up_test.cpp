// Both programs started as launchers and scripts start them: with standard descriptors closed, or
// with an output whose reader has gone away. The replay tool runs the sample city and stores onto
// its closed output; the windowed program (offscreen) must reach its event loop with the closed
// descriptors held and SIGPIPE ignored, also when the toolkit's start-up warning goes into an
// error whose reader has gone.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// How long a program may take to start (a sanitized build on a loaded machine is slow).
constexpr std::chrono::seconds start_limit{60};

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ended(child_);
    }
    fs::remove_all(dir_);
  }

  // Starts program with args in dir_ on the offscreen platform, SIGPIPE at its default (as a
  // shell starts it); descriptors() sets up its standard descriptors in the child.
  pid_t start(const fs::path& program, const std::vector<std::string>& args, const std::function<void()>& descriptors,
              bool runtime_directory = true) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    std::signal(SIGPIPE, SIG_DFL);
    if (::chdir(dir_.c_str()) != 0) ::_exit(126);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!runtime_directory) ::unsetenv("XDG_RUNTIME_DIR");
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    descriptors();
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // The wait status of the ended child.
  static int ended(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }
  // Writes dir_/store.replay and returns its path: load the copied sample files (the terrain too
  // when asked), compute, Store onto /dev/stdout, then `after_store` and Exit.
  fs::path store_script(bool with_terrain, const std::string& after_store) const {
    const fs::path script = dir_ / "store.replay";
    std::ofstream out(script);
    if (with_terrain) out << "menu File/Load terrain\nfile " << (dir_ / "terrain.map").string() << "\n";
    out << "menu File/Load base stations\nfile " << (dir_ / "bs.dtx").string() << "\n"
        << "menu File/Load mobile users\nfile " << (dir_ / "mu.drx").string() << "\n"
        << "menu Run/Compute Assignment\nmenu File/Store assignment\nfile /dev/stdout\n"
        << after_store << "menu Exit\n";
    return script;
  }
  static std::string status_text(int status) {
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "exited with " + std::to_string(WEXITSTATUS(status));
  }

  const fs::path dir_ = fs::temp_directory_path() / ("cellvane-start-up-" + std::to_string(::getpid()));
  pid_t child_ = -1;
};

void close_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) ::close(fd);
}

// Started with 0, 1 and 2 closed, the replay tool runs the sample city: the Store onto
// /dev/stdout is refused with the message, the next Store writes its file, and neither the
// transcript (its output) nor the Store lands in the loaded files, which would otherwise have
// taken numbers 0-2 (the terrain is held open for writing).
TEST_F(StartUp, TheReplayToolWithItsDescriptorsClosedStoresOntoNothing) {
  const fs::path replay = fs::path(CELLVANE_BIN_DIR) / "cellvane-replay";
  if (!fs::exists(replay)) GTEST_SKIP() << "cellvane-replay is not built";
  const fs::path examples = fs::path(CELLVANE_SOURCE_DIR) / "examples";
  const std::vector<std::string> inputs = {"terrain.map", "terrain.urb", "bs.dtx", "mu.drx"};
  for (const std::string& f : inputs) fs::copy_file(examples / f, dir_ / f);
  const fs::path script = store_script(true, "ack\nexpect-message Cannot write assignment file: /dev/stdout\n"
                                             "menu File/Store assignment\nfile " + (dir_ / "as.dat").string() + "\n");
  const int status = ended(start(replay, {script.string()}, close_standard_descriptors));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status_text(status);
  EXPECT_EQ(read_all(dir_ / "as.dat"), read_all(fs::path(CELLVANE_FIXTURES) / "sample_city_as.dat"));
  for (const std::string& f : inputs) EXPECT_TRUE(read_all(dir_ / f) == read_all(examples / f)) << f << " was written";
}

// The replay tool whose first write is a Store onto /dev/stdout (the transcript so far is still in
// its buffer): with its output a pipe whose reader has gone, the flush before the Store fails and
// the tool must not report the lost transcript as a success; with its output a file, it ends with
// 0 and the file holds the transcript with the assignment text in its place.
TEST_F(StartUp, TheReplayToolsStatusTellsWhetherItsTranscriptArrivedWhole) {
  const fs::path replay = fs::path(CELLVANE_BIN_DIR) / "cellvane-replay";
  if (!fs::exists(replay)) GTEST_SKIP() << "cellvane-replay is not built";
  const fs::path examples = fs::path(CELLVANE_SOURCE_DIR) / "examples";
  for (const char* f : {"bs.dtx", "mu.drx"}) fs::copy_file(examples / f, dir_ / f);
  const fs::path output = dir_ / "transcript.txt";
  const struct {
    const char* name;
    std::function<void()> descriptors;
    const char* after_store;  // the script's answer to the Store's outcome
    int code;
  } cases[] = {
      {"output a pipe whose reader has gone",
       [] {
         int ends[2];
         if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) != STDOUT_FILENO) ::_exit(126);
         ::close(ends[0]);
         ::close(ends[1]);
       },
       "ack\nexpect-message Cannot write assignment file: /dev/stdout\n", 3},
      {"output a file",
       [&output] {
         const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
         if (fd < 0 || ::dup2(fd, STDOUT_FILENO) != STDOUT_FILENO) ::_exit(126);
         ::close(fd);
       },
       "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int status = ended(start(replay, {store_script(false, c.after_store).string()}, c.descriptors));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code) << status_text(status);
  }
  const std::string transcript = read_all(output);
  const std::string store = "panel: file /dev/stdout -> Store\n# -----------------------------------\n"
                            "# number of rx in input               : 300\n";
  EXPECT_EQ(transcript.rfind("window: new \"Cellvane\"", 0), 0u);
  EXPECT_NE(transcript.find(store), std::string::npos);
  EXPECT_NE(transcript.find("49 : BS0049\n# -----------------------------------\n"), std::string::npos);
  EXPECT_TRUE(transcript.ends_with("window: menu Exit\n")) << transcript.substr(transcript.size() - std::min<std::size_t>(transcript.size(), 200));
}

// The first field of /proc/PID/syscall: the number of the system call the process's main thread
// is blocked in, "running", or empty when it cannot be read.
std::string blocked_in(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  in >> first;
  return first;
}

bool ignores_sigpipe(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGPIPE - 1) & 1) != 0;
  return false;
}

// What descriptor fd of pid names, and the access mode it was opened with (-1: not open).
std::pair<std::string, int> descriptor_of(pid_t pid, int fd) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  const fs::path target = fs::read_symlink(proc + "/fd/" + std::to_string(fd), error);
  if (error) return {"", -1};
  std::ifstream info(proc + "/fdinfo/" + std::to_string(fd));
  for (std::string line; std::getline(info, line);)
    if (line.rfind("flags:", 0) == 0) return {target.string(), int(std::stoul(line.substr(6), nullptr, 8) & O_ACCMODE)};
  return {target.string(), -1};
}

// The windowed program, started with its descriptors closed, or with an output and an error whose
// readers have gone and XDG_RUNTIME_DIR unset (the toolkit warns about it on the error at start):
// it reaches its event loop, not ended by SIGPIPE, ignoring that signal from then on, with each
// closed descriptor held by /dev/null in the direction that fails.
TEST_F(StartUp, TheWindowedProgramReachesItsEventLoop) {
  const fs::path cellvane = fs::path(CELLVANE_BIN_DIR) / "cellvane";
  if (!fs::exists(cellvane)) GTEST_SKIP() << "cellvane is not built";
  const struct {
    const char* name;
    std::function<void()> descriptors;
    bool runtime_directory;
    bool held;  // 0, 1 and 2 were closed
  } cases[] = {
      {"0, 1 and 2 closed", close_standard_descriptors, true, true},
      {"output and error readers gone, XDG_RUNTIME_DIR unset",
       [] {
         for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
           int ends[2];
           if (::pipe(ends) != 0 || ::dup2(ends[1], fd) != fd) ::_exit(126);
           ::close(ends[0]);
           ::close(ends[1]);
         }
       },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    child_ = start(cellvane, {}, c.descriptors, c.runtime_directory);
    // Waiting for events: blocked in poll or ppoll.
    const auto deadline = std::chrono::steady_clock::now() + start_limit;
    bool waiting = false;
    int status = 0;
    while (!waiting && std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(child_, &status, WNOHANG) == child_) {
        child_ = -1;
        break;
      }
      const std::string call = blocked_in(child_);
      waiting = call == std::to_string(SYS_poll) || call == std::to_string(SYS_ppoll);
      if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(child_, 0) << "the program " << status_text(status);
    ASSERT_TRUE(waiting) << "the program did not reach its event loop within " << start_limit.count() << " s";
    EXPECT_TRUE(ignores_sigpipe(child_)) << "SIGPIPE is not ignored";
    if (c.held) {
      EXPECT_EQ(descriptor_of(child_, 0), std::make_pair(std::string("/dev/null"), O_WRONLY));
      EXPECT_EQ(descriptor_of(child_, 1), std::make_pair(std::string("/dev/null"), O_RDONLY));
      EXPECT_EQ(descriptor_of(child_, 2), std::make_pair(std::string("/dev/null"), O_RDONLY));
    }
    // Still there: neither a warning nor anything else ended it meanwhile.
    if (::waitpid(child_, &status, WNOHANG) == child_) {
      ADD_FAILURE() << "the program " << status_text(status);
    } else {
      ::kill(child_, SIGKILL);
      ended(child_);
    }
    child_ = -1;
  }
}

}  // namespace
