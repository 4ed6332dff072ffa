#pragma once
// The program's model objects that live for the whole run, defined with the controller and the
// menus in globals.cpp in start-up order (destroyed in reverse, the controller last). The model
// folders never name them: the searches reach the genetic-search record through
// Rfn_RunHost::genetic_search, and the other objects are used by the controller alone.
#include "engine/link_data.h"
#include "kit/random_source.h"
#include "search/ga_search.h"
#include "traffic/imt2000_traffic.h"

// The genetic search's settings.
extern Rfn_GASearch ga_search;
// The IMT-2000 traffic model, and the random source that only its generator draws from.
extern Rfn_Imt2000Traffic traffic_model;
extern kit::random_source traffic_random;
// The one link-data store of the program.
extern Rfn_LinkData link_data_store;
