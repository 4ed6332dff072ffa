#pragma once
// The file dialog's helpers and program-wide lists (the dialog itself is
// Rfn_Filename::file_dialog, app/filename.h).
#include <string>
#include <vector>

// The lists the dialog offers: directories (the prefixes of the shown directory from the root
// down, then its sorted sub-directories), files (the shown directory's files with the edited
// name's extension, sorted) and the prefixes of the last directory listed, longest first.
// The program-wide lists themselves (defined with the other global objects).
extern std::vector<std::string> file_dialog_directories;
extern std::vector<std::string> file_dialog_files;
extern std::vector<std::string> file_dialog_prefixes;

const std::vector<std::string>& file_dialog_directory_list();
const std::vector<std::string>& file_dialog_file_list();
const std::vector<std::string>& file_dialog_prefix_list();

// Rebuilds the directory list for the directory that path resolves to; false (the list then
// holds only the prefixes of the last successful listing) when it is no existing directory.
bool refresh_directory_list(const std::string& path);
// Rebuilds the file list from the directory (the root, after a message, when it is not one).
bool refresh_file_list(const std::string& directory);
// Pushes every prefix of path that ends with "/" to the front of the prefix list.
void split_path(const std::string& path);
// The directory field's callback: a text ending with "/" (or "\") lists that directory; any
// other text empties the file list.
void on_directory_chosen(const std::string& text);
