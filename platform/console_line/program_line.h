// The lines that a platform layer writes of its own on standard error are
// the program's: each begins with the program's name, whichever layer
// writes it ("btpair: ...").
#pragma once

#include <string>

// Writes "<program>: `line`" as writeStderrLine does, the program's own
// name without folder or extension.
void writeProgramLine(const std::string &line);
