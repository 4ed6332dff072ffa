/*
 * Range test and refusal text for dB and dBmW fields; a NaN value fails both comparisons and is
 * therefore out of range.
 */
#include "network/decibel_field.h"

#include "kit/format.h"

bool decibel_field_in_range(double s) { return s >= -decibel_field_limit && s <= decibel_field_limit; }

std::string decibel_field_range_message(const std::string& label) {
  const std::string name = label.ends_with(": ") ? label.substr(0, label.size() - 2) : label;
  return name + kit::format(" must be between %g and %g.", -decibel_field_limit, decibel_field_limit);
}
