#pragma once
// The scripted backend: no display. It records what the program shows (drawing calls per
// window, messages, status texts, questions, panels) as a transcript, one line per event with
// the prefixes "message: ", "status: ", "question: ", "panel: ", "window: ", and answers what
// the program asks from a queue of user actions (the replay script's lines). When the program
// asks for something the next action does not answer, or the queue is empty while the program
// waits, the failure handler runs with a clear reason; the default handler prints the reason
// and ends the process with exit code 2, so a run never hangs.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "kit/backend.h"

namespace kit {

struct script_action {
  enum class kind {
    menu,            // menu LABEL/LABEL/...
    file,            // file PATH
    file_cancel,     // file cancel
    set,             // set LABEL = VALUE
    press,           // press LABEL
    ack,             // ack
    answer,          // answer yes|no
    click,           // click X Y [left|middle|right]
    expect_message,  // expect-message TEXT
    expect_status,   // expect-status TEXT
  };
  kind what = kind::ack;
  int line = 0;         // line number in the script (0 when queued directly)
  std::string source;   // the line as written
  std::string path;     // menu path, file path
  std::string label;    // set, press
  std::string value;    // set; expected text
  bool yes = false;     // answer
  double x = 0.0, y = 0.0;
  int button = mouse_left;
};

// Parses one script line. Blank lines and comments ('#' at the start of the line, after
// blanks) give true with is_action false. A malformed line gives false with the reason.
bool parse_script_line(const std::string& line, script_action& action, bool& is_action, std::string& error);
// Parses a whole script; false with "line N: reason" at the first malformed line.
bool parse_script(std::istream& in, std::vector<script_action>& actions, std::string& error);

class scripted_backend final : public backend {
 public:
  // live: every transcript line is also written there as it happens (may be null).
  explicit scripted_backend(std::ostream* live = nullptr);
  ~scripted_backend() override;

  void queue(const script_action& a) { queue_.push_back(a); }
  // Parses and queues one script line; false for a malformed line.
  bool queue_line(const std::string& line);
  std::size_t pending() const { return queue_.size() - next_; }
  // The next unused action, or null.
  const script_action* peek() const { return next_ < queue_.size() ? &queue_[next_] : nullptr; }
  // Runs the expect-* actions at the head of the queue (the runner calls this at the end).
  void check_expectations();

  const std::vector<std::string>& transcript() const { return transcript_; }
  const std::string& last_message() const { return last_message_; }
  const std::string& last_status() const { return last_status_; }

  // The handler receives the reason; if it returns, the process ends with exit code 2.
  using failure_handler = std::function<void(const std::string&)>;
  void set_failure_handler(failure_handler h) { on_failure_ = std::move(h); }
  [[noreturn]] void fail(const std::string& reason);

  // Labels of the file dialog's directory and file name fields: a queued "file" action answers
  // the next panel that has both.
  void set_file_dialog_fields(const std::string& directory_label, const std::string& file_label);

  // The drawing calls a window received since its last start_buffering or erasing init.
  static const std::vector<draw_op>& display_list(const window& w);

  // backend
  std::unique_ptr<window_impl> make_window(window& w) override;
  int read_event(window*& w, int& val, double& x, double& y) override;
  int open_panel(panel& p, window* parent) override;
  void panel_menu_changed(panel& p, int item) override;

  // Used by the scripted windows.
  void record(const std::string& line);
  void record_message(const std::string& text);
  void record_status(const std::string& text);
  bool answer_question(const std::string& text);
  void acknowledge_message();
  int take_click(const std::string& what, double& x, double& y);
  int poll_click(double& x, double& y);

 private:
  script_action take(const std::string& asking);
  bool answer_file_dialog(panel& p, const script_action& a);

  std::vector<script_action> queue_;
  std::size_t next_ = 0;
  std::vector<std::string> transcript_;
  std::ostream* live_ = nullptr;
  std::string last_message_;
  std::string last_status_;
  bool has_message_ = false;
  bool has_status_ = false;
  failure_handler on_failure_;
  std::string dir_label_ = "Directory:";
  std::string file_label_ = "File name:";
};

}  // namespace kit
