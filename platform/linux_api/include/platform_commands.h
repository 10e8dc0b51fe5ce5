// The system command interpreter of the Linux builds: command lines run
// through /bin/sh; "pause" is played here, as the Chinese Windows console
// shows it.
#pragma once

#include <cstdio>

// Starts `commandLine` through /bin/sh with its standard output on a pipe
// opened for reading. Null when it could not be started. Traced as "popen";
// SIM_POPEN_FAIL=N makes the N-th start of the run fail.
std::FILE *startCommandLine(const char *commandLine);

// Prints the Chinese Windows console's pause prompt and waits for one line of
// standard input (or its end). Traced as "pause".
void pauseConsole();

// Whether a command `name` is installed: an executable file of that name in
// a folder of the PATH, or of `alsoIn` (folders as PATH lists them, for
// where a distribution puts a command that a user's PATH may lack).
bool commandInstalled(const char *name, const char *alsoIn = "");
