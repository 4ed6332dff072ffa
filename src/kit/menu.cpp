/*
 * Builds menu entries and appends them to a menu. Each button takes the next number from a counter
 * that separators never advance, so numbers count only action and sub-menu entries.
 */
#include "kit/menu.h"

#include <utility>

namespace kit {

menu_entry action_entry(const std::string& label, action callback, int number) {
  menu_entry e;
  e.what = menu_entry::kind::action;
  e.label = label;
  e.callback = std::move(callback);
  e.number = number;
  return e;
}

menu_entry submenu_entry(const std::string& label, menu& m, int number) {
  menu_entry e;
  e.what = menu_entry::kind::submenu;
  e.label = label;
  e.sub = &m;
  e.number = number;
  return e;
}

int menu::button(const std::string& label, action callback) {
  // buttons_++ hands out the current count, then advances it: button, separator, button numbers
  // the two buttons 0 and 1.
  entries_.push_back(action_entry(label, std::move(callback), buttons_++));
  return entries_.back().number;
}

int menu::button(const std::string& label, menu& m) {
  entries_.push_back(submenu_entry(label, m, buttons_++));
  return entries_.back().number;
}

void menu::separator() {
  menu_entry e;
  e.what = menu_entry::kind::separator;
  entries_.push_back(std::move(e));
}

}  // namespace kit
