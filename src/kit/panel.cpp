/*
 * Keeps a panel's items bound to the caller's variables by pointer and converts between those
 * variables and field text. item_text renders a variable as text. open snapshots every item's text
 * into shown_ and hands the panel to the backend. write_item parses an edited text back, leaving
 * the variable unchanged when the text does not fit. item_changed is the edit path: it writes the
 * text and runs the item's change callback one at a time, queueing edits that arrive while a
 * callback runs.
 */
#include "kit/panel.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include "kit/backend.h"
#include "kit/format.h"
#include "kit/memory.h"
#include "kit/services.h"

namespace kit {

namespace {

// Strips only spaces and tabs, from both ends.
std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

}  // namespace

// Fails, leaving out unchanged, on empty text, trailing characters such as "12x", overflow of
// long, or a value outside int.
bool parse_int_field(const std::string& text, int& out) {
  const std::string t = trim(text);
  if (t.empty()) return false;
  // strtol sets errno only on failure, so a stale nonzero errno from an earlier call would reject
  // a valid number.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

bool parse_real_field(const std::string& text, double& out) {
  const std::string t = trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // Infinity and NaN, typed or reached by overflow, are no values of a number field.
  if (*end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

panel::panel(std::string title) : title_(std::move(title)) {}

// items_, item_widths_ and shown_ grow together, one element per item, so the returned index
// selects the same entry in all three.
int panel::add(panel_item item) {
  items_.push_back(std::move(item));
  item_widths_.push_back(item_width_);
  shown_.emplace_back();
  return static_cast<int>(items_.size()) - 1;
}

int panel::text_item(const std::string& text) {
  panel_item it;
  it.what = panel_item::kind::text;
  it.label = text;
  return add(std::move(it));
}

int panel::int_item(const std::string& label, int& x, const char*) {
  panel_item it;
  it.what = panel_item::kind::integer;
  it.label = label;
  it.int_var = &x;
  return add(std::move(it));
}

int panel::double_item(const std::string& label, double& x, const char*) {
  panel_item it;
  it.what = panel_item::kind::real;
  it.label = label;
  it.real_var = &x;
  return add(std::move(it));
}

int panel::string_item(const std::string& label, std::string& x, const char*) {
  panel_item it;
  it.what = panel_item::kind::string;
  it.label = label;
  it.string_var = &x;
  return add(std::move(it));
}

int panel::string_item(const std::string& label, std::string& x, const std::vector<std::string>& menu,
                       int menu_size, const char* help) {
  // Forwards with an empty callback, so item_changed writes the text but calls nothing.
  return string_item(label, x, menu, menu_size, string_callback(), help);
}

int panel::string_item(const std::string& label, std::string& x, const std::vector<std::string>& menu,
                       int menu_size, string_callback on_change, const char*) {
  panel_item it;
  it.what = panel_item::kind::string;
  it.label = label;
  it.string_var = &x;
  it.has_menu = true;
  it.menu = menu;
  it.menu_size = menu_size;
  it.on_change = std::move(on_change);
  return add(std::move(it));
}

int panel::choice_item(const std::string& label, int& x, const std::string& first, const std::string& second,
                       const char* help) {
  return choice_item(label, x, std::vector<std::string>{first, second}, help);
}

int panel::choice_item(const std::string& label, int& x, const std::vector<std::string>& choices, const char*) {
  panel_item it;
  it.what = panel_item::kind::choice;
  it.label = label;
  it.int_var = &x;
  it.choices = choices;
  return add(std::move(it));
}

int panel::bool_item(const std::string& label, bool& x, const char*) {
  panel_item it;
  it.what = panel_item::kind::boolean;
  it.label = label;
  it.bool_var = &x;
  return add(std::move(it));
}

// Only string items take a menu; an index out of range or an item of another kind is ignored. The
// backend hears of the change only while the panel is open.
void panel::set_menu(int item, const std::vector<std::string>& menu, int menu_size) {
  if (item < 0 || item >= static_cast<int>(items_.size())) return;
  panel_item& it = items_[static_cast<std::size_t>(item)];
  if (it.what != panel_item::kind::string) return;
  it.has_menu = true;
  it.menu = menu;
  it.menu_size = menu_size;
  if (open_) current_backend().panel_menu_changed(*this, item);
}

int panel::button(const std::string& label, int n) {
  buttons_.push_back(panel_button{label, n, false});
  return n;
}

int panel::fbutton(const std::string& label, int n) {
  buttons_.push_back(panel_button{label, n, true});
  return n;
}

// Picks the first button added through fbutton, otherwise the first button; -1 when there are no
// buttons.
int panel::focus_button() const {
  for (const panel_button& b : buttons_)
    if (b.focus) return b.number;
  return buttons_.empty() ? -1 : buttons_.front().number;
}

// Focus order: the remembered left_ position, then a valid focus_item_, then the first integer,
// real or string item, and otherwise the focus button. Text, choice and boolean items never get
// focus by the search.
panel_focus panel::opening_focus() const {
  if (left_.item >= 0 || left_.button >= 0) return left_;
  panel_focus f;
  if (focus_item_ >= 0 && focus_item_ < static_cast<int>(items_.size())) {
    f.item = focus_item_;
    return f;
  }
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const panel_item::kind k = items_[i].what;
    if (k == panel_item::kind::integer || k == panel_item::kind::real || k == panel_item::kind::string) {
      f.item = static_cast<int>(i);
      return f;
    }
  }
  f.button = focus_button();
  return f;
}

std::string panel::item_text(int item) const {
  if (item < 0 || item >= static_cast<int>(items_.size())) return std::string();
  const panel_item& it = items_[static_cast<std::size_t>(item)];
  switch (it.what) {
    case panel_item::kind::text:
      return std::string();
    case panel_item::kind::integer:
      return format("%d", *it.int_var);
    case panel_item::kind::real:
      // %.10g keeps ten significant digits, so 1.0/3 shows as 0.3333333333; the shown-text check
      // in write_item keeps such a field from being rounded when it is not edited.
      return format("%.10g", *it.real_var);
    case panel_item::kind::string:
      return *it.string_var;
    case panel_item::kind::choice: {
      const int k = *it.int_var;
      if (k >= 0 && k < static_cast<int>(it.choices.size())) return it.choices[static_cast<std::size_t>(k)];
      return std::string();
    }
    case panel_item::kind::boolean:
      return *it.bool_var ? "true" : "false";
  }
  return std::string();
}

// Returns false, with the variable untouched, when the text does not parse for the item's kind or
// the index is out of range; text items accept anything.
bool panel::write_item(int item, const std::string& text) {
  if (item < 0 || item >= static_cast<int>(items_.size())) return false;
  panel_item& it = items_[static_cast<std::size_t>(item)];
  const std::string& shown = shown_[static_cast<std::size_t>(item)];
  switch (it.what) {
    case panel_item::kind::text:
      return true;
    case panel_item::kind::integer: {
      int v = 0;
      if (!parse_int_field(text, v)) return false;
      *it.int_var = v;
      return true;
    }
    case panel_item::kind::real: {
      // An unedited field keeps the bound double: the shown text may have rounded it.
      if (open_ && text == shown) return true;
      double v = 0.0;
      if (!parse_real_field(text, v)) return false;
      *it.real_var = v;
      return true;
    }
    case panel_item::kind::string:
      *it.string_var = text;
      return true;
    // Exact label match comes first, then a numeric index: with choices {"a","b"}, "b" and "1"
    // both give 1 and "2" is rejected.
    case panel_item::kind::choice: {
      for (std::size_t k = 0; k < it.choices.size(); ++k) {
        if (it.choices[k] == text) {
          *it.int_var = static_cast<int>(k);
          return true;
        }
      }
      int v = 0;
      if (!parse_int_field(text, v) || v < 0 || v >= static_cast<int>(it.choices.size())) return false;
      *it.int_var = v;
      return true;
    }
    case panel_item::kind::boolean: {
      // Words are compared after trimming and are case-sensitive: "Yes" is rejected.
      const std::string t = trim(text);
      if (t == "true" || t == "yes" || t == "on" || t == "1") {
        *it.bool_var = true;
      } else if (t == "false" || t == "no" || t == "off" || t == "0") {
        *it.bool_var = false;
      } else {
        return false;
      }
      return true;
    }
  }
  return false;
}

void panel::item_changed(int item, const std::string& text) {
  if (item < 0 || item >= static_cast<int>(items_.size())) return;
  write_item(item, text);
  if (!items_[static_cast<std::size_t>(item)].on_change) return;
  // A callback that lets the window system run (a message box it shows) may see further edits
  // of this panel. Their callbacks never run inside it: each item's newest text is kept and its
  // callback runs once this one has returned.
  if (call_item_ >= 0) {
    // A pending edit of the same item is overwritten in place, so only its newest text runs; other
    // items queue in arrival order.
    for (std::pair<int, std::string>& d : deferred_) {
      if (d.first == item) {
        d.second = text;
        return;
      }
    }
    deferred_.emplace_back(item, text);
    return;
  }
  std::pair<int, std::string> next(item, text);
  // Runs the current edit, then takes deferred edits from the front until none remain, so
  // callbacks run one after another in arrival order.
  for (;;) {
    call_item_ = next.first;
    // Copy: the callback may replace this item's list (set_menu) but not the callback itself.
    const string_callback cb = items_[static_cast<std::size_t>(next.first)].on_change;
    try {
      cb(next.second);
    } catch (const std::bad_alloc&) {
      // The callback runs inside the window system's event loop, which no exception may pass:
      // its work is dropped, with the edits that came meanwhile.
      call_item_ = -1;
      deferred_.clear();
      user_services().message(out_of_memory_text);
      return;
    }
    // Cleared before checking the queue so that an edit arriving after the loop ends runs its
    // callback directly instead of being queued with no one left to run it.
    call_item_ = -1;
    if (deferred_.empty()) break;
    next = std::move(deferred_.front());
    deferred_.erase(deferred_.begin());
  }
}

int panel::open(window* parent) {
  // The snapshot is taken before the backend runs, so shown_ holds exactly the text each field
  // starts with.
  for (std::size_t i = 0; i < items_.size(); ++i) shown_[i] = item_text(static_cast<int>(i));
  // open_ is true only during the backend call; set_menu notices and the unedited-real check
  // depend on it.
  open_ = true;
  const int result = current_backend().open_panel(*this, parent);
  open_ = false;
  return result;
}

}  // namespace kit
