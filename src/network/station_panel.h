#pragma once
// The "Base station" editing dialog: Rfn_Tx::edit (declared with the station) opens it over a
// window; edit_station does the same over any parent (null: centred on the screen).
#include "network/station.h"

namespace kit {
class window;
}

// Shows the dialog on a copy of the station until the user confirms valid values ("Ok": the
// station takes them, true) or leaves it ("Cancel" or closing the dialog: unchanged, false).
bool edit_station(Rfn_Tx& station, kit::window* parent);
