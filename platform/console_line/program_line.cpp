#include "program_line.h"

#include "console_line.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#endif

std::string programName()
{
#ifdef _WIN32
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name(path, length < MAX_PATH ? length : 0);
    name = name.substr(name.find_last_of("\\/") + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
#else
    std::string name = program_invocation_short_name;
#endif
    return name.empty() ? std::string("benchrig") : name;
}

void writeProgramLine(const std::string &line)
{
    writeStderrLine(programName() + ": " + line);
}
