// What the operator types ahead on a terminal while nothing reads it (see
// holdTypedAhead in console_line.h): the parts that the console layer
// itself calls.
#pragma once

#include "console_line.h"

// Has std::cin read a terminal through the keys kept while held; nothing
// when standard input is no terminal, or on Windows.
void readTerminalInputThroughKeptKeys();
// Gives the terminal its own settings back where they were held; safe in a
// signal handler.
void restoreTerminalOnSignal();
