// User regeneration for the best-set search: a fresh user list drawn with the current settings.
#include "app/planner.h"

int Rfn_Planner::generate_users() {
  // Both generators clear the list before they append; the box and the assignment stay.
  if (distribution != nullptr) {
    draw_distributed_users();
  } else {
    generate_uniform_users(users_only_in_street);
  }
  return static_cast<int>(users.size());
}
