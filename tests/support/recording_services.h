#pragma once
// User services for tests: installed for the object's lifetime, they keep every message and
// status text; questions are answered no and clicks are refused.
#include <string>
#include <vector>

#include "kit/point.h"
#include "kit/services.h"

class recording_services final : public kit::services {
 public:
  recording_services() { previous_ = kit::install_services(this); }
  ~recording_services() override { kit::install_services(previous_); }
  recording_services(const recording_services&) = delete;
  recording_services& operator=(const recording_services&) = delete;
  void message(const std::string& text) override { messages.push_back(text); }
  bool confirm(const std::string&) override { return false; }
  void status(const std::string& text) override { status_texts.push_back(text); }
  void redraw() override {}
  bool read_click(const std::string&, kit::point&) override { return false; }
  std::vector<std::string> messages;
  std::vector<std::string> status_texts;

 private:
  kit::services* previous_ = nullptr;
};
