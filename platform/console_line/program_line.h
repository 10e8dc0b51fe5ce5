// The lines that a platform layer writes of its own on standard error are
// the program's: each begins with the program's name, whichever layer
// writes it ("btpair: ...").
#pragma once

#include <string>

// The program's own name, without folder or extension: what every line of
// the program's own on standard error begins with ("btpair: ...").
std::string programName();

// Writes "<program>: `line`" (`line` UTF-8) as writeStderrLine does.
void writeProgramLine(const std::string &line);
