// The command line of the station tools. Run without arguments, a program
// does its job; --help (also -h and /?) prints `usage` and the options,
// --version the program's name and version, both on standard output with
// exit code 0 and before any platform call. Any other argument: one line on
// standard error pointing to --help, exit code 2, nothing done.
#pragma once

// Returns only when there are no arguments; otherwise ends the process as
// above. Sets up the console text first (see useConsoleText), as every
// program calls it before its first output.
void handleArguments(int argc, char **argv, const char *program, const char *usage);
