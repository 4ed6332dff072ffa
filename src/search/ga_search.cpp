/*
 * Deletes the configuration printout window that the record holds.
 */
#include "search/ga_search.h"

#include "kit/window.h"

Rfn_GASearch::~Rfn_GASearch() { delete output_window; }
