#include "app/filename.h"

bool Rfn_Filename::file_dialog(const std::string&, const std::string&, kit::window*,
                               std::string& path) {
  path = full_path();
  return false;
}
