// Reading the operator's coordinates for the jog console.
#pragma once

#include <string>

// True when `token` is a whole decimal number ("500", "-12.5", ".5", "1e3")
// whose value fits a 32-bit float; `value` then holds it.
bool parseCoordinate(const std::string &token, float &value);

// Prints `prompt` and reads one coordinate from standard input. Text that is
// not a usable number gets a message, the rest of its input line is dropped
// and the prompt comes again. False at the end of input.
bool readCoordinate(const char *prompt, float &value);
