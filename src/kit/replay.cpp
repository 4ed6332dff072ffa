#include "kit/replay.h"

#include <fstream>
#include <memory>
#include <vector>

#include "kit/scripted_backend.h"

namespace kit {

int run_replay(const std::string& script_path, const std::function<int()>& program, std::ostream& out) {
  std::ifstream in(script_path);
  if (!in) {
    out << "replay failed: cannot read the script " << script_path << '\n';
    return 2;
  }
  std::vector<script_action> actions;
  std::string error;
  if (!parse_script(in, actions, error)) {
    out << "replay failed: " << script_path << ": " << error << '\n';
    return 2;
  }
  // The backend stays installed after the run: the program's static objects may still hold
  // windows that are destroyed only at process exit.
  static std::unique_ptr<scripted_backend> scripted;
  auto fresh = std::make_unique<scripted_backend>(&out);
  for (const script_action& a : actions) fresh->queue(a);
  install_backend(fresh.get());
  scripted = std::move(fresh);

  const int code = program();
  scripted->check_expectations();
  out.flush();
  if (const script_action* left = scripted->peek()) {
    out << "replay failed: the program ended before line " << left->line << " `" << left->source << "`\n";
    return 1;
  }
  return code;
}

}  // namespace kit
