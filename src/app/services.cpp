// The controller's user services: message box, yes/no question, status line, prompted click,
// menu-bar greying and the stop prompt. Without a main window they stay silent (the question
// answers no, the click fails).
#include "app/planner.h"
#include "kit/window.h"

void Rfn_Planner::message(const std::string& text) {
  if (window != nullptr) window->acknowledge(text);
}

bool Rfn_Planner::confirm(const std::string& question) {
  return window != nullptr && window->confirm(question);
}

void Rfn_Planner::status(const std::string& text) {
  if (window == nullptr) return;
  if (!status_shown) window->open_status_window(kit::ivory, 17);
  window->set_status_string(text);
  status_shown = true;
  status_written = true;
}

void Rfn_Planner::after_event() {
  if (window == nullptr) return;
  if (status_shown) window->close_status_window();
  status_shown = false;
}

bool Rfn_Planner::read_click(const std::string& prompt, kit::point& p) {
  if (window == nullptr) return false;
  status(prompt);
  const int button = window->read_mouse(p);
  after_event();
  return button == kit::mouse_left;
}

void Rfn_Planner::disable_panel() {
  if (window != nullptr) window->disable_panel(true);
}

void Rfn_Planner::enable_panel() {
  if (window != nullptr) window->enable_panel();
}

bool Rfn_Planner::stop_requested() { return search_stop_requested(window); }
