/*
 * Runs a program without a display by answering its requests from a queue of parsed script
 * actions. Script lines become script_action records through parse_script_line, and take consumes
 * them in order whenever a scripted_window, read_event or open_panel needs the user. Every visible
 * effect becomes one transcript line through record, which also echoes it to the live stream.
 * Before any action is taken, check_expectations consumes the expect-message and expect-status
 * actions at the head of the queue and compares them with the last recorded texts. Any mismatch,
 * or an empty queue while the program waits, goes to fail, which never returns.
 */
#include "kit/scripted_backend.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include "kit/format.h"
#include "kit/panel.h"
#include "kit/rich_text.h"

namespace kit {

namespace {

// Strips spaces, tabs and carriage returns at both ends; an all-blank string gives an empty one.
std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// Labels are compared without surrounding blanks and without a trailing colon, so a script may
// write "Height [m]" for the item "Height [m]: ".
std::string label_key(const std::string& s) {
  // Trimming again after the colon is removed also drops a blank before it, so "Width :" matches
  // "Width".
  std::string t = trim(s);
  if (!t.empty() && t.back() == ':') t.pop_back();
  return trim(t);
}

// Escapes are removed and breaks become backslash n, so a label never splits a transcript line.
std::string quoted(const std::string& s) { return "\"" + plain_text(s, true) + "\""; }

// Any number other than the three buttons gives "?".
const char* button_name(int b) {
  switch (b) {
    case mouse_left:
      return "left";
    case mouse_middle:
      return "middle";
    case mouse_right:
      return "right";
  }
  return "?";
}

const char* kind_name(draw_op::kind k) {
  switch (k) {
    case draw_op::kind::point:
      return "point";
    case draw_op::kind::segment:
      return "segment";
    case draw_op::kind::node:
      return "node";
    case draw_op::kind::rectangle:
      return "rectangle";
    case draw_op::kind::box:
      return "box";
    case draw_op::kind::filled_rectangle:
      return "filled_rectangle";
    case draw_op::kind::polygon:
      return "polygon";
    case draw_op::kind::filled_polygon:
      return "filled_polygon";
    case draw_op::kind::ctext:
      return "ctext";
    case draw_op::kind::pixrect:
      return "pixrect";
  }
  return "?";
}

std::string describe(const script_action& a) {
  if (a.line > 0) return format("line %d `%s`", a.line, a.source.c_str());
  return "`" + a.source + "`";
}

// Pixrects hold nothing here, since nothing is ever painted.
class scripted_pixrect final : public pixrect_impl {};

class scripted_window final : public window_impl {
 public:
  // Until init is called, world coordinates equal pixel coordinates: x runs from 0 to the
  // requested width and y starts at 0.
  scripted_window(scripted_backend& b, window& w) : backend_(b), window_(w) {
    t_.x0 = 0.0;
    t_.x1 = w.requested_width();
    t_.y0 = 0.0;
    t_.width = w.requested_width();
    t_.height = w.requested_height();
  }

  const std::vector<draw_op>& display_list() const { return list_; }

  // With erase false the earlier drawings stay in the display list and later ones are added to
  // them.
  void init(double x0, double x1, double y0, bool erase) override {
    t_.x0 = x0;
    t_.x1 = x1;
    t_.y0 = y0;
    if (erase) list_.clear();
    backend_.record(format("window: init %s x %g..%g y from %g", quoted(window_.label()).c_str(), x0, x1, y0));
  }
  double xmin() const override { return t_.x0; }
  double xmax() const override { return t_.xmax(); }
  double ymin() const override { return t_.y0; }
  double ymax() const override { return t_.ymax(); }
  double scale() const override { return t_.scale(); }
  int pixel_width() const override { return t_.width; }
  int pixel_height() const override { return t_.height; }

  // Showing a window exposes it: its redraw handler paints it, as on a screen.
  void display(int, int, window*) override {
    backend_.record(format("window: display %s %dx%d", quoted(window_.label()).c_str(), t_.width, t_.height));
    window_.handle_redraw();
  }
  void close() override { backend_.record("window: close " + quoted(window_.label())); }
  void raise() override { backend_.record("window: raise " + quoted(window_.label())); }

  // The list only grows here; start_buffering or an erasing init empties it.
  void draw(const draw_op& op) override {
    list_.push_back(op);
    ++since_flush_;
  }
  void start_buffering() override {
    list_.clear();
    since_flush_ = 0;
  }
  // Both flush variants record the same summary; the rectangle of the second one is ignored.
  void flush() override { summarise(); }
  void flush(double, double, double, double) override { summarise(); }
  void stop_buffering() override {}

  std::unique_ptr<pixrect_impl> make_pixrect(const char* const*) override { return std::make_unique<scripted_pixrect>(); }

  // Separators are skipped and labels are joined with " | ", so a bar of File, a separator and
  // Help records "File | Help".
  void make_menu_bar(int) override {
    std::string line = "window: menu bar " + quoted(window_.label()) + ":";
    bool first = true;
    for (const menu_entry& e : window_.bar_entries()) {
      if (e.what == menu_entry::kind::separator) continue;
      line += first ? " " : " | ";
      line += e.label;
      first = false;
    }
    backend_.record(line);
  }
  void set_enabled(bool) override {}
  void open_status(color, int) override {}
  void set_status(const std::string& text) override { backend_.record_status(text); }
  void close_status() override { backend_.record("window: status closed " + quoted(window_.label())); }

  // The message is recorded first, so the transcript shows it even when the next action is not
  // `ack` and the run fails.
  void acknowledge(const std::string& text) override {
    backend_.record_message(text);
    backend_.acknowledge_message();
  }
  bool confirm(const std::string& text) override { return backend_.answer_question(text); }
  int read_mouse(double& x, double& y) override {
    return backend_.take_click("a mouse click in window " + quoted(window_.label()), x, y);
  }
  // Unlike read_mouse, this never fails: it takes the next action only when it is a click.
  int get_mouse(double& x, double& y) override { return backend_.poll_click(x, y); }
  // A script's actions are what the user does from now on: nothing is pending already.
  void discard_presses() override {}
  // This window never reports events of its own; scripted events arrive through the backend's
  // read_event.
  int get_event(int&, double&, double&) override { return no_event; }

 private:
  // One transcript line per flush: how many drawing calls of each kind the picture holds.
  void summarise() {
    std::map<std::string, int> counts;
    for (const draw_op& op : list_) ++counts[kind_name(op.what)];
    std::string line = format("window: flush %s %zu drawings", quoted(window_.label()).c_str(), list_.size());
    const char* sep = " (";
    for (const auto& [name, n] : counts) {
      line += format("%s%d %s", sep, n, name.c_str());
      sep = ", ";
    }
    if (!counts.empty()) line += ")";
    backend_.record(line);
    since_flush_ = 0;
  }

  scripted_backend& backend_;
  window& window_;
  world_transform t_;
  std::vector<draw_op> list_;
  std::size_t since_flush_ = 0;
};

// The window whose menu bar the script's menu picks and clicks address: the first window with
// a menu bar, else the first window.
window* main_window() {
  const auto& all = all_windows();
  for (window* w : all)
    if (w->has_menu_bar()) return w;
  // Callers turn a null result into a failure naming the action.
  return all.empty() ? nullptr : all.front();
}

// A path such as "File/Open" matches the submenu "File" exactly up to the slash and then searches
// its entries for "Open"; only the part after the slash is trimmed. A submenu that lacks the rest
// of the path lets the search go on with later entries, and the first match in entry order wins.
const menu_entry* find_entry(const std::vector<menu_entry>& entries, const std::string& path) {
  for (const menu_entry& e : entries) {
    if (e.what == menu_entry::kind::separator) continue;
    const std::string key = trim(e.label);
    if (e.what == menu_entry::kind::action && path == key) return &e;
    if (e.what == menu_entry::kind::submenu && e.sub != nullptr && path.size() > key.size() + 1 &&
        path.compare(0, key.size(), key) == 0 && path[key.size()] == '/') {
      if (const menu_entry* found = find_entry(e.sub->entries(), trim(path.substr(key.size() + 1)))) return found;
    }
  }
  return nullptr;
}

// Used only in failure reasons, so a wrong menu path shows what the bar offers.
std::string bar_labels(const window& w) {
  std::string s;
  for (const menu_entry& e : w.bar_entries()) {
    if (e.what == menu_entry::kind::separator) continue;
    if (!s.empty()) s += " | ";
    s += e.label;
  }
  return s;
}

// Text items cannot be set, so they are skipped; the result is the item's index, or -1 when no
// label matches.
int find_item(const panel& p, const std::string& label) {
  const std::string key = label_key(label);
  const auto& items = p.items();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].what != panel_item::kind::text && label_key(items[i].label) == key) return static_cast<int>(i);
  return -1;
}

const panel_button* find_button(const panel& p, const std::string& label) {
  const std::string key = label_key(label);
  for (const panel_button& b : p.buttons())
    if (label_key(b.label) == key) return &b;
  return nullptr;
}

// The whole string must be a number: "1.5x" and an empty string both fail.
bool parse_double(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return *end == '\0';
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Script lines

bool parse_script_line(const std::string& raw, script_action& a, bool& is_action, std::string& error) {
  // Cleared first, so the early return for blank lines and comments reports no action.
  is_action = false;
  const std::string line = trim(raw);
  if (line.empty() || line[0] == '#') return true;
  // The action word ends at the first blank or tab; everything after it, trimmed, is its argument.
  const std::size_t sp = line.find_first_of(" \t");
  const std::string word = line.substr(0, sp);
  const std::string rest = sp == std::string::npos ? std::string() : trim(line.substr(sp));
  // Resetting the record keeps fields from an earlier parse out of this action.
  a = script_action();
  a.source = line;
  if (word == "menu") {
    if (rest.empty()) {
      error = "menu needs a label path";
      return false;
    }
    a.what = script_action::kind::menu;
    a.path = rest;
  } else if (word == "file") {
    if (rest.empty()) {
      error = "file needs a path or cancel";
      return false;
    }
    if (rest == "cancel") {
      a.what = script_action::kind::file_cancel;
    } else {
      a.what = script_action::kind::file;
      a.path = rest;
    }
  } else if (word == "set") {
    // The split is at the first '=', so a value may itself contain '='; an empty value such as
    // "set Name =" is accepted.
    const std::size_t eq = rest.find('=');
    if (eq == std::string::npos || trim(rest.substr(0, eq)).empty()) {
      error = "set needs LABEL = VALUE";
      return false;
    }
    a.what = script_action::kind::set;
    a.label = trim(rest.substr(0, eq));
    a.value = trim(rest.substr(eq + 1));
  } else if (word == "press") {
    if (rest.empty()) {
      error = "press needs a button label";
      return false;
    }
    a.what = script_action::kind::press;
    a.label = rest;
  } else if (word == "ack") {
    if (!rest.empty()) {
      error = "ack takes nothing";
      return false;
    }
    a.what = script_action::kind::ack;
  } else if (word == "answer") {
    if (rest != "yes" && rest != "no") {
      error = "answer needs yes or no";
      return false;
    }
    a.what = script_action::kind::answer;
    a.yes = rest == "yes";
  } else if (word == "click") {
    // A fourth token lands in extra and makes the line malformed; "click 1 2 right" gives x 1, y 2
    // and the right button, while "click 1 2" defaults to left.
    std::istringstream in(rest);
    std::string xs, ys, bs, extra;
    in >> xs >> ys >> bs >> extra;
    if (!parse_double(xs, a.x) || !parse_double(ys, a.y) || !extra.empty()) {
      error = "click needs X Y [left|middle|right]";
      return false;
    }
    if (bs.empty() || bs == "left") {
      a.button = mouse_left;
    } else if (bs == "middle") {
      a.button = mouse_middle;
    } else if (bs == "right") {
      a.button = mouse_right;
    } else {
      error = "click button must be left, middle or right";
      return false;
    }
    a.what = script_action::kind::click;
  } else if (word == "expect-message" || word == "expect-status") {
    if (rest.empty()) {
      error = word + " needs a text";
      return false;
    }
    // The expected text is kept as written; its escapes are resolved only when it is checked.
    a.what = word == "expect-message" ? script_action::kind::expect_message : script_action::kind::expect_status;
    a.value = rest;
  } else {
    error = "unknown action `" + word + "`";
    return false;
  }
  is_action = true;
  return true;
}

// Every line is counted, blank lines and comments included, so action line numbers match the file.
// Parsing stops at the first bad line, and actions read before it stay in the vector.
bool parse_script(std::istream& in, std::vector<script_action>& actions, std::string& error) {
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    script_action a;
    bool is_action = false;
    std::string why;
    if (!parse_script_line(line, a, is_action, why)) {
      error = format("line %d: %s", number, why.c_str());
      return false;
    }
    if (is_action) {
      a.line = number;
      actions.push_back(std::move(a));
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Backend

scripted_backend::scripted_backend(std::ostream* live) : live_(live) {}
scripted_backend::~scripted_backend() = default;

bool scripted_backend::queue_line(const std::string& line) {
  script_action a;
  bool is_action = false;
  std::string error;
  if (!parse_script_line(line, a, is_action, error)) return false;
  if (is_action) queue(a);
  return true;
}

void scripted_backend::set_file_dialog_fields(const std::string& directory_label, const std::string& file_label) {
  dir_label_ = directory_label;
  file_label_ = file_label;
}

// Windows not made by this backend get a shared empty list rather than an error.
const std::vector<draw_op>& scripted_backend::display_list(const window& w) {
  static const std::vector<draw_op> none;
  const auto* impl = dynamic_cast<const scripted_window*>(w.impl());
  return impl != nullptr ? impl->display_list() : none;
}

// Lines are kept in memory and, when a live stream is set, echoed at once, so a later failure
// still shows what happened before it.
void scripted_backend::record(const std::string& line) {
  transcript_.push_back(line);
  if (live_ != nullptr) *live_ << line << '\n';
}

// The one-line plain form is stored because expect-message compares against exactly this text.
void scripted_backend::record_message(const std::string& text) {
  last_message_ = plain_text(text, true);
  has_message_ = true;
  record("message: " + last_message_);
}

void scripted_backend::record_status(const std::string& text) {
  last_status_ = plain_text(text, true);
  has_status_ = true;
  record("status: " + last_status_);
}

// The live stream is written and flushed before the handler runs, so the reason is visible there
// whatever the handler does; std::_Exit then ends the process without running static destructors
// or exit handlers.
void scripted_backend::fail(const std::string& reason) {
  if (live_ != nullptr) {
    *live_ << "replay failed: " << reason << '\n';
    live_->flush();
  }
  if (on_failure_) on_failure_(reason);
  std::fprintf(stderr, "replay failed: %s\n", reason.c_str());
  std::fflush(stderr);
  std::cout.flush();
  std::_Exit(2);
}

// Stops at the first action that is not an expectation. An expectation passes when the last text
// contains the raw value, equals its plain form, or contains its plain form, so "expect-status
// Area" passes for the status "Area: 12 m2".
void scripted_backend::check_expectations() {
  while (next_ < queue_.size()) {
    const script_action& a = queue_[next_];
    if (a.what != script_action::kind::expect_message && a.what != script_action::kind::expect_status) return;
    ++next_;
    const bool message = a.what == script_action::kind::expect_message;
    const bool has = message ? has_message_ : has_status_;
    const std::string& last = message ? last_message_ : last_status_;
    if (!has) fail(describe(a) + ": no " + (message ? "message" : "status text") + " has been shown");
    if (last.find(a.value) == std::string::npos && plain_text(a.value, true) != last &&
        last.find(plain_text(a.value, true)) == std::string::npos)
      fail(describe(a) + ": the last " + (message ? "message" : "status text") + " is \"" + last + "\"");
  }
}

// Expectations are checked before each take, so an expect line placed before an answer is tested
// against what was shown up to that point.
script_action scripted_backend::take(const std::string& asking) {
  check_expectations();
  if (next_ >= queue_.size()) fail("the script has ended while the program waits for " + asking);
  return queue_[next_++];
}

void scripted_backend::acknowledge_message() {
  const script_action a = take("the message box to be acknowledged");
  if (a.what != script_action::kind::ack)
    fail(describe(a) + " does not answer the message box \"" + last_message_ + "\" (expected `ack`)");
}

// The question is recorded before an action is taken, so it appears in the transcript even when
// the script fails here.
bool scripted_backend::answer_question(const std::string& text) {
  const std::string plain = plain_text(text, true);
  record("question: " + plain);
  const script_action a = take("an answer to the question \"" + plain + "\"");
  if (a.what != script_action::kind::answer)
    fail(describe(a) + " does not answer the question \"" + plain + "\" (expected `answer yes` or `answer no`)");
  record(std::string("question: answered ") + (a.yes ? "yes" : "no"));
  return a.yes;
}

// read_mouse and the poll below record the same click line, so the transcript does not show which
// of them consumed the action.
int scripted_backend::take_click(const std::string& what, double& x, double& y) {
  const script_action a = take(what);
  if (a.what != script_action::kind::click) fail(describe(a) + " does not answer " + what + " (expected `click X Y`)");
  x = a.x;
  y = a.y;
  record(format("window: click %g %g %s", a.x, a.y, button_name(a.button)));
  return a.button;
}

// Runs pending expectations first, as take does, but an empty queue or a non-click action returns
// NO_BUTTON without failing.
int scripted_backend::poll_click(double& x, double& y) {
  check_expectations();
  if (next_ >= queue_.size() || queue_[next_].what != script_action::kind::click) return NO_BUTTON;
  const script_action& a = queue_[next_++];
  x = a.x;
  y = a.y;
  record(format("window: click %g %g %s", a.x, a.y, button_name(a.button)));
  return a.button;
}

// The window starts with a world transform equal to its pixel size until the program calls init.
std::unique_ptr<window_impl> scripted_backend::make_window(window& w) {
  record(format("window: new %s %dx%d", quoted(w.label()).c_str(), w.requested_width(), w.requested_height()));
  return std::make_unique<scripted_window>(*this, w);
}

// A click always goes to the main window. A menu pick must name an entry of that window's bar
// while the bar is enabled, and it reports the entry's number.
int scripted_backend::read_event(window*& w, int& val, double& x, double& y) {
  const script_action a = take("an event (a menu pick or a click)");
  window* main = main_window();
  if (a.what == script_action::kind::click) {
    if (main == nullptr) fail(describe(a) + ": there is no window to click in");
    w = main;
    val = a.button;
    x = a.x;
    y = a.y;
    record(format("window: click %g %g %s", a.x, a.y, button_name(a.button)));
    return button_press_event;
  }
  if (a.what != script_action::kind::menu)
    fail(describe(a) + " does not answer what the program waits for: an event (a menu pick or a click)");
  if (main == nullptr) fail(describe(a) + ": there is no window with a menu bar");
  const menu_entry* e = find_entry(main->bar_entries(), trim(a.path));
  if (e == nullptr) fail(describe(a) + ": no menu entry \"" + a.path + "\" (menu bar: " + bar_labels(*main) + ")");
  if (!main->panel_enabled()) fail(describe(a) + ": the menu bar is disabled");
  record("window: menu " + trim(a.path));
  w = main;
  val = e->number;
  x = y = 0.0;
  const action callback = e->callback;  // the entry may change while the callback runs
  // The callback runs inside read_event, before action_event is returned, so the program sees its
  // effects when the event arrives.
  if (callback) callback(e->number);
  return action_event;
}

// False when the panel lacks either field, which the caller reports as not being a file dialog;
// cancel changes neither field. "file data/a.txt" sets the directory to the absolute form of
// "data/" and the name to "a.txt", and "file data/" sets the same directory with an empty name.
bool scripted_backend::answer_file_dialog(panel& p, const script_action& a) {
  const int dir_item = find_item(p, dir_label_);
  const int file_item = find_item(p, file_label_);
  if (dir_item < 0 || file_item < 0) return false;
  if (a.what == script_action::kind::file_cancel) return true;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path path = fs::absolute(fs::path(a.path), ec);
  // When the path cannot be made absolute it is used as written.
  if (ec) path = fs::path(a.path);
  std::string dir = path.parent_path().string();
  if (dir.empty() || dir.back() != '/') dir += '/';
  const std::string name = a.path.back() == '/' ? std::string() : path.filename().string();
  p.item_changed(dir_item, dir);
  p.item_changed(file_item, name);
  return true;
}

// One summary line is recorded first. The loop then applies `set` actions until a `press` or
// `file` action returns a button number, so any number of sets may come before the press.
int scripted_backend::open_panel(panel& p, window*) {
  std::string line = "panel: " + quoted(p.title());
  for (std::size_t i = 0; i < p.items().size(); ++i) {
    const panel_item& it = p.items()[i];
    if (it.what == panel_item::kind::text) continue;
    // Each editable item appears as its trimmed label and current text, giving for example "panel:
    // "Size" | Width 10 | [OK] [Cancel]".
    line += " | " + trim(it.label) + " " + p.item_text(static_cast<int>(i));
  }
  line += " |";
  for (const panel_button& b : p.buttons()) line += " [" + b.label + "]";
  record(line);
  const std::string asking = "an answer to the panel \"" + plain_text(p.title(), true) + "\"";
  for (;;) {
    const script_action a = take(asking);
    switch (a.what) {
      case script_action::kind::set: {
        const int item = find_item(p, a.label);
        if (item < 0) fail(describe(a) + ": the panel \"" + p.title() + "\" has no item \"" + a.label + "\"");
        const panel_item& it = p.items()[static_cast<std::size_t>(item)];
        // String items take the text as given; other kinds go through write_item, which can reject
        // the value.
        if (it.what == panel_item::kind::string) {
          p.item_changed(item, a.value);
        } else if (!p.write_item(item, a.value)) {
          fail(describe(a) + ": \"" + a.value + "\" is not a value of the item \"" + trim(it.label) + "\"");
        }
        record("panel: set " + trim(it.label) + " = " + a.value);
        break;
      }
      case script_action::kind::press: {
        const panel_button* b = find_button(p, a.label);
        if (b == nullptr) fail(describe(a) + ": the panel \"" + p.title() + "\" has no button \"" + a.label + "\"");
        record("panel: press " + b->label);
        return b->number;
      }
      case script_action::kind::file:
      case script_action::kind::file_cancel: {
        if (!answer_file_dialog(p, a)) fail(describe(a) + ": the panel \"" + p.title() + "\" is not a file dialog");
        const panel_button* b = nullptr;
        if (a.what == script_action::kind::file_cancel) {
          b = find_button(p, "Cancel");
        } else {
          // A file action returns the panel's focus button, while cancel looks for a button
          // labelled "Cancel".
          const int focus = p.focus_button();
          for (const panel_button& candidate : p.buttons())
            if (candidate.number == focus) b = &candidate;
        }
        if (b == nullptr) fail(describe(a) + ": the file dialog \"" + p.title() + "\" has no such button");
        record("panel: file " + (a.what == script_action::kind::file ? a.path : std::string("cancel")) + " -> " + b->label);
        return b->number;
      }
      default:
        fail(describe(a) + " does not answer " + asking + " (expected `set`, `press` or `file`)");
    }
  }
}

// Menus inside a panel are not scripted, so a change there needs no answer.
void scripted_backend::panel_menu_changed(panel&, int) {}

}  // namespace kit
