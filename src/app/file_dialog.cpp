// The file dialog: a modal panel with the "Directory: " and "File name: " fields, each with a
// drop-down list (the directories along the shown directory's path and below it; the files there
// with the edited name's extension), and the buttons "Up", the command's verb and "Cancel". It
// opens with the keyboard focus in "File name: ".
// Paths on this platform have no drives: there is no drive field and no drive check.
#include <algorithm>
#include <string>
#include <vector>

#include "app/file_dialog.h"
#include "app/filename.h"
#include "app/planner.h"
#include "kit/directory.h"
#include "kit/panel.h"

namespace {

Rfn_Filename* file_dialog_current = nullptr;       // the name being edited while a dialog is open
kit::panel* file_dialog_panel = nullptr;           // the open dialog
int file_dialog_file_item = -1;                    // its "File name: " item

constexpr int list_size = 10;

void show_message(const std::string& text) { kit::user_services().message(text); }

}  // namespace

const std::vector<std::string>& file_dialog_directory_list() { return file_dialog_directories; }
const std::vector<std::string>& file_dialog_file_list() { return file_dialog_files; }
const std::vector<std::string>& file_dialog_prefix_list() { return file_dialog_prefixes; }

void split_path(const std::string& path) {
  for (std::size_t i = 0; i < path.size(); ++i)
    if (path[i] == '/') file_dialog_prefixes.insert(file_dialog_prefixes.begin(), path.substr(0, i + 1));
}

bool refresh_directory_list(const std::string& path) {
  const std::string d = Rfn_Filename(path, "", true).dir;
  const bool ok = kit::is_directory(d);
  file_dialog_directories.clear();
  if (ok) {
    file_dialog_prefixes.clear();
    split_path(d);
    for (const std::string& e : kit::get_entries(d)) {
      if (e == "." || e == ".." || !kit::is_directory(d + e)) continue;
      file_dialog_directories.push_back(d + e + "/");
    }
    std::sort(file_dialog_directories.begin(), file_dialog_directories.end());
  }
  for (const std::string& prefix : file_dialog_prefixes)
    file_dialog_directories.insert(file_dialog_directories.begin(), prefix);
  return ok;
}

bool refresh_file_list(const std::string& directory) {
  file_dialog_files.clear();
  const std::string pattern = "*" + (file_dialog_current != nullptr ? file_dialog_current->ext : std::string());
  if (kit::is_directory(directory)) {
    file_dialog_files = kit::get_files(directory, pattern);
  } else {
    show_message(
        "Specified directory is not accessible. Using local directory for dialog instead. Check values in "
        "advanced settings.");
    file_dialog_files = kit::get_files("/", pattern);
  }
  std::sort(file_dialog_files.begin(), file_dialog_files.end());
  return true;
}

void on_directory_chosen(const std::string& text) {
  kit::panel* p = file_dialog_panel;
  // "\" is read as "/" in paths, also as the separator that ends a directory.
  if (!text.empty() && (text.back() == '/' || text.back() == '\\')) {
    if (refresh_directory_list(text)) {
      refresh_file_list(file_dialog_prefixes.front());
    } else {
      file_dialog_files.clear();
    }
    if (p != nullptr && p->get_call_item() >= 0) p->set_menu(p->get_call_item(), file_dialog_directories, list_size);
  } else {
    file_dialog_files.clear();
  }
  if (p != nullptr && file_dialog_file_item >= 0) p->set_menu(file_dialog_file_item, file_dialog_files, list_size);
}

bool Rfn_Filename::file_dialog(const std::string& verb, const std::string& kind, kit::window* parent,
                               std::string& path) {
  file_dialog_current = this;
  path = full_path();
  std::string directory = dir;
  std::string file = name + ext;

  if (refresh_directory_list(directory)) refresh_file_list(directory);
  file_dialog_files.insert(file_dialog_files.begin(), file);

  kit::panel p(verb + " " + kind);
  p.set_item_width(300);
  p.text_item(verb + " " + kind + " ... \\n");
  p.text_item(std::string(44, '-') + "\\n");
  const int dir_item = p.string_item("Directory: ", directory, file_dialog_directories, list_size, on_directory_chosen);
  file_dialog_file_item = p.string_item("File name: ", file, file_dialog_files, list_size);
  p.set_focus_item(file_dialog_file_item);  // the name is what the user types first
  p.button("Up", 0);
  p.fbutton(verb, 1);
  p.button("Cancel", 2);
  file_dialog_panel = &p;

  bool accepted = false;
  for (;;) {
    const int b = p.open(parent);
    if (b == 0) {  // "Up"
      if (!normalize_path(directory, true)) {
        show_message("Directory name is not valid.");
        continue;
      }
      std::string d = Rfn_Filename(directory, "", true).dir;
      if (!kit::is_directory(d)) {
        show_message("Directory name is not valid.");
        continue;
      }
      parent_directory(d);
      if (d.empty() || d.back() != '/') d += "/";
      directory = d;
      if (refresh_directory_list(d)) refresh_file_list(d);
      p.set_menu(dir_item, file_dialog_directories, list_size);
      p.set_menu(file_dialog_file_item, file_dialog_files, list_size);
      continue;
    }
    if (b == 1) {  // the verb
      if (!normalize_path(directory, true) || !kit::is_directory(directory)) {
        show_message("Directory name is not valid.");
        continue;
      }
      std::string chosen = has_drive_prefix(file) ? file : directory + file;
      std::string check = chosen;
      if (!normalize_path(check, false)) {
        show_message("File name is not valid.");
        continue;
      }
      *this = Rfn_Filename(chosen, ext, false);
      path = full_path();
      accepted = true;
    }
    break;  // "Cancel", or the panel closed without a button
  }

  file_dialog_panel = nullptr;
  file_dialog_file_item = -1;
  file_dialog_current = nullptr;
  file_dialog_files.clear();
  file_dialog_directories.clear();
  return accepted;
}
