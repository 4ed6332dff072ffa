#pragma once
// Menus of the window kit: plain data (labels, callbacks, sub-menus, separators) that a
// backend turns into its own menus. A menu may be filled before any window exists.
#include <functional>
#include <string>
#include <vector>

namespace kit {

class menu;

// A kit action callback; it receives the number of the entry that called it.
using action = std::function<void(int)>;

struct menu_entry {
  enum class kind { action, submenu, separator };
  kind what = kind::action;
  std::string label;
  action callback;          // kind::action
  menu* sub = nullptr;      // kind::submenu (not owned)
  int number = 0;           // position among the entries that are not separators
};

// An entry numbered `number` that runs the callback, or that opens the sub-menu m.
menu_entry action_entry(const std::string& label, action callback, int number);
menu_entry submenu_entry(const std::string& label, menu& m, int number);

class menu {
 public:
  menu() = default;
  menu(const menu&) = delete;
  menu& operator=(const menu&) = delete;

  // Adds an entry that runs the callback; returns its number.
  int button(const std::string& label, action callback);
  // Adds an entry that opens the sub-menu m; returns its number.
  int button(const std::string& label, menu& m);
  void separator();

  const std::vector<menu_entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<menu_entry> entries_;
  int buttons_ = 0;
};

}  // namespace kit
