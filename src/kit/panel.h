#pragma once
// Panels: modal dialogs whose items are bound to the caller's variables by reference. open()
// shows the variables' current values, waits for a button, writes every item back into its
// variable (whatever button closed the panel) and returns the button's number. A panel can be
// opened again and then shows the variables as they are now, with the keyboard focus where the
// user left it.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kit {

class window;

// Callback of a string item whose text changed; receives the new text.
using string_callback = std::function<void(const std::string&)>;

struct panel_item {
  enum class kind { text, integer, real, string, choice, boolean };
  kind what = kind::text;
  std::string label;                 // kind::text: the text line itself (escapes allowed)
  int* int_var = nullptr;            // integer, choice (index from 0)
  double* real_var = nullptr;        // real
  std::string* string_var = nullptr; // string
  bool* bool_var = nullptr;          // boolean
  std::vector<std::string> choices;  // choice: the texts
  bool has_menu = false;             // string: drop-down list of proposals
  std::vector<std::string> menu;     // string: the proposals
  int menu_size = 0;                 // string: visible entries of the drop-down list
  string_callback on_change;         // string: called when the text changed
};

struct panel_button {
  std::string label;
  int number = 0;
  bool focus = false;  // the default button (Return presses it)
};

// Where the keyboard focus sits in a panel: in an item, or else on a button.
struct panel_focus {
  int item = -1;    // the item's number, or -1
  int button = -1;  // the button's number when item is -1; -1 for neither
};

class panel {
 public:
  // Number returned by open() when the dialog was closed without a button.
  static constexpr int closed_result = -1;

  explicit panel(std::string title = std::string());
  panel(const panel&) = delete;
  panel& operator=(const panel&) = delete;

  const std::string& title() const { return title_; }

  // Items, in order of creation; each returns its item number.
  int text_item(const std::string& text);
  int int_item(const std::string& label, int& x, const char* help = nullptr);
  int double_item(const std::string& label, double& x, const char* help = nullptr);
  int string_item(const std::string& label, std::string& x, const char* help = nullptr);
  int string_item(const std::string& label, std::string& x, const std::vector<std::string>& menu,
                  int menu_size, const char* help = nullptr);
  int string_item(const std::string& label, std::string& x, const std::vector<std::string>& menu,
                  int menu_size, string_callback on_change, const char* help = nullptr);
  int choice_item(const std::string& label, int& x, const std::string& first, const std::string& second,
                  const char* help = nullptr);
  int choice_item(const std::string& label, int& x, const std::vector<std::string>& choices,
                  const char* help = nullptr);
  int bool_item(const std::string& label, bool& x, const char* help = nullptr);
  // Pixel width of the string fields created after this call.
  void set_item_width(int pixels) { item_width_ = pixels; }
  int item_width() const { return item_width_; }

  // Replaces the drop-down list of a string item (also while the panel is open).
  void set_menu(int item, const std::vector<std::string>& menu, int menu_size);

  // Numbered buttons; fbutton is the focus button. Returns n.
  int button(const std::string& label, int n);
  int fbutton(const std::string& label, int n);
  // The field that has the keyboard focus when the panel opens first; without this call, the
  // first number or string field.
  void set_focus_item(int item) { focus_item_ = item; }

  // Modal; centred over parent (or the screen). Returns the pressed button's number, or
  // closed_result when the dialog was closed without a button.
  int open(window* parent = nullptr);
  int open(window& parent) { return open(&parent); }
  bool is_open() const { return open_; }

  // Inside a string item's callback: the item that called it (-1 outside callbacks).
  int get_call_item() const { return call_item_; }

  // --- for backends ----------------------------------------------------------------------------
  const std::vector<panel_item>& items() const { return items_; }
  const std::vector<panel_button>& buttons() const { return buttons_; }
  int item_width_of(int item) const { return item_widths_[static_cast<std::size_t>(item)]; }
  // The text an item shows for its variable: int as decimal, real with 10 significant digits,
  // string as is, choice as the chosen text, boolean "true"/"false". Empty for text items.
  std::string item_text(int item) const;
  // The text the item showed when the panel opened.
  const std::string& shown_text(int item) const { return shown_[static_cast<std::size_t>(item)]; }
  // Writes an edited text into the item's variable. A text equal to the one shown at opening
  // leaves the variable unchanged, so an unedited real gives back exactly its double. An int
  // text must be a whole number in the int range, a real text a finite number (C locale, blanks
  // around allowed; infinity and NaN are refused); a choice takes one of its texts or its index;
  // a boolean "true"/"false", "yes"/"no", "on"/"off" or "1"/"0".
  // False (variable unchanged) for a text that does not parse.
  bool write_item(int item, const std::string& text);
  // A string item's text changed while the panel is open: writes it into the variable, then
  // runs the item's callback with get_call_item() telling the item. A change that arrives while
  // a callback of this panel runs is written at once; its callback runs, with the item's newest
  // text, after the running one has returned.
  void item_changed(int item, const std::string& text);
  // The number of the focus button, or of the first button when none is marked; -1 without.
  int focus_button() const;
  // Where the keyboard focus goes when the panel opens: where it was when a button closed the
  // panel last (see focus_left); the first time, into the field chosen by set_focus_item or the
  // first number or string field; in a panel without such a field, on the focus button.
  panel_focus opening_focus() const;
  // A button closed the panel with the keyboard focus at f: on the button pressed, or in the
  // field from which Return pressed the focus button.
  void focus_left(panel_focus f) { left_ = f; }

 private:
  int add(panel_item item);

  std::string title_;
  std::vector<panel_item> items_;
  std::vector<int> item_widths_;
  std::vector<std::string> shown_;
  std::vector<panel_button> buttons_;
  int item_width_ = 200;
  int focus_item_ = -1;   // set_focus_item's field, or -1
  panel_focus left_;      // where a button left the focus; neither before the first opening
  int call_item_ = -1;
  std::vector<std::pair<int, std::string>> deferred_;  // changes that came during a callback
  bool open_ = false;
};

// The number a number field's text gives, as the panel stores it (C locale, blanks around
// allowed): a whole number in the int range, or a finite real. False for any other text.
bool parse_int_field(const std::string& text, int& out);
bool parse_real_field(const std::string& text, double& out);

}  // namespace kit
