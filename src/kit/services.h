#pragma once
// The controller's user services as seen from the model folders. The application controller
// installs its implementation at start-up; until then (and in model tests) a silent default
// answers: messages and status texts are dropped, questions are answered "no", clicks fail.
#include <string>

#include "kit/point.h"

namespace kit {

class services {
 public:
  virtual ~services() = default;
  virtual void message(const std::string& text) = 0;        // modal message box
  virtual bool confirm(const std::string& question) = 0;    // yes/no question
  virtual void status(const std::string& text) = 0;         // one-line status text
  virtual void redraw() = 0;                                 // repaint the main window
  virtual bool read_click(const std::string& prompt, point& p) = 0;  // true for the left button
  // Polls for a stop request between two steps of a long computation (never waits).
  virtual bool stop_requested() { return false; }
};

// The installed services, or the silent default.
services& user_services();
// Installs (or, with nullptr, removes) the services implementation; returns the previous one.
services* install_services(services* s);

}  // namespace kit
