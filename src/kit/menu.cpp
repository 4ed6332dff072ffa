#include "kit/menu.h"

#include <utility>

namespace kit {

int menu::button(const std::string& label, action callback) {
  menu_entry e;
  e.what = menu_entry::kind::action;
  e.label = label;
  e.callback = std::move(callback);
  e.number = buttons_++;
  entries_.push_back(std::move(e));
  return entries_.back().number;
}

int menu::button(const std::string& label, menu& m) {
  menu_entry e;
  e.what = menu_entry::kind::submenu;
  e.label = label;
  e.sub = &m;
  e.number = buttons_++;
  entries_.push_back(std::move(e));
  return entries_.back().number;
}

void menu::separator() {
  menu_entry e;
  e.what = menu_entry::kind::separator;
  entries_.push_back(std::move(e));
}

}  // namespace kit
