#pragma once
// The program's standard descriptors at start.
namespace kit {

// Holds each of the descriptors 0, 1 and 2 that is closed: the input by /dev/null opened for
// writing only, the output and the error by /dev/null opened for reading only. Reading the input
// or writing the output then still fails (EBADF) as on a closed descriptor, and no file, terrain
// or window connection the program opens later gets one of those numbers, so nothing the program
// writes to its own output can land there. Called first thing in main, before anything opens a
// file. False when a descriptor cannot be held: the program then ends at once.
bool hold_standard_descriptors();

}  // namespace kit
