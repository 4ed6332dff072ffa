#pragma once
// The assignment file: a plain-text report of one assignment record. The body (summary, user
// table, station table) is Rfn_Assignment::write; the frame around it holds the separator lines
// and the table of station numbers and labels. Every line ends with a line feed and is flushed.
// Powers in dBm are 10 * log10(P [W]) + 30; a power of 0 W prints as "-inf". A record with no
// users prints 0 for its largest and smallest user powers.
#include <list>
#include <ostream>

#include "engine/assignment.h"
#include "network/station.h"

// "#", a blank and 35 hyphens.
inline constexpr const char* assignment_separator = "# -----------------------------------";

// The whole file: separator, body, separator, the label table of every station of the
// controller's list in list order, separator.
void write_assignment_file(std::ostream& out, const Rfn_Assignment& record,
                           const std::list<Rfn_Tx>& stations);
