#include "app/planner.h"

void Rfn_Planner::load_terrain() {}
void Rfn_Planner::load_base_stations() {}
void Rfn_Planner::load_mobile_users() {}
void Rfn_Planner::load_distribution(int) {}
void Rfn_Planner::remove_distribution() {}
void Rfn_Planner::remove_terrain() {}
void Rfn_Planner::store_assignment() {}
