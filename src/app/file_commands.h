#pragma once
// Helpers of the controller's file commands (the commands themselves are members of
// Rfn_Planner, app/planner.h).
#include <fstream>
#include <list>
#include <string>

#include "network/station.h"

class Rfn_Assignment;

// Opens a data file for reading; false for a path that is not an existing regular file (a
// directory, a device) or that cannot be opened.
bool open_for_reading(const std::string& path, std::ifstream& in);
// Writes the assignment file to path (kit::write_file: an existing file is replaced whole, a pipe
// or device written without waiting); false when the file cannot be opened or written.
bool write_assignment_to(const std::string& path, const Rfn_Assignment& record, const std::list<Rfn_Tx>& stations);
