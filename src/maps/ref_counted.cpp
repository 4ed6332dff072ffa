/*
 * Takes one reference off a count, stopping the program through the kit's fatal-error handler when
 * none remain.
 */
#include "maps/ref_counted.h"

#include "kit/fatal.h"
#include "kit/format.h"

bool rfn_release_reference(std::int32_t& count, const char* owner) {
  if (count <= 0) kit::fatal_error(kit::format("Assertion failed in file %s at line %d: %s", owner, 44, "refCount!=0"));
  return --count == 0;
}
