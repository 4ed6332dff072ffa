#pragma once
// The range of a number field that shows a linear ratio in dB or a power in dBmW. Every value in
// it stores a finite linear value above zero (10^-300 to 10^300 for dB, 10^-303 W to 10^297 W
// for dBmW), so the field shows a finite number again when it reopens; not far beyond it the
// linear value overflows to infinity or falls to zero.
#include <string>

// Largest magnitude a dB or dBmW field accepts [dB or dBmW].
inline constexpr double decibel_field_limit = 3000.0;

// True when the field's value s lies in [-decibel_field_limit, decibel_field_limit] (never for a
// value that is not a number).
bool decibel_field_in_range(double s);

// The refusal of a value out of that range, naming the field by its label without the trailing
// ": ", e.g. "Noise figure [dB] must be between -3000 and 3000.".
std::string decibel_field_range_message(const std::string& label);
