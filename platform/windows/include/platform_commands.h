// Windows build: command lines run through the system command interpreter
// (cmd.exe) with the C runtime's pipe and system calls.
#pragma once

#include <cstdio>
#include <cstdlib>

// Starts `commandLine` with its standard output on a pipe opened for reading
// in text mode. Null when the command could not be started. The command runs
// on alongside the caller.
inline std::FILE *startCommandLine(const char *commandLine)
{
    return _popen(commandLine, "rt");
}

// Runs the interpreter's "pause", which waits for a key press.
inline void pauseConsole()
{
    std::system("pause");
}
