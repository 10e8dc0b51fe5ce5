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

// For a program that takes words of its own (`words`, shown in the usage
// line before the options): --help, -h, /? and --version as above when one
// of them is the only argument; otherwise returns, the words left to the
// program. Sets up the console text first.
void handleHelpAndVersion(int argc, char **argv, const char *program, const char *words, const char *usage);
// The version of the station tools, as --version shows it.
const char *programVersion();

// The one line for an argument that the program does not know, pointing to
// --help, and exit code 2.
[[noreturn]] void refuseArgument(const char *program, const char *argument);
