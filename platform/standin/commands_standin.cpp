#include "platform_commands.h"

#include "sim_settings.h"
#include "sim_trace.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The pipes stay open until the process ends, as on Windows where nobody
// closes them; kept here so that they stay reachable.
std::vector<std::FILE *> openPipes;
int startsSoFar = 0;

int failingStart()
{
    static const int failing = [] {
        const char *text = std::getenv("SIM_POPEN_FAIL");
        if (text == nullptr || *text == '\0')
            return 0;
        char *end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end == text || *end != '\0' || value < 1 || value > 1000)
            simConfigError(std::string("SIM_POPEN_FAIL must be the number of a command start (1, 2, ...), not \"")
                           + text + "\"");
        return static_cast<int>(value);
    }();
    return failing;
}

// SIM_POPEN_FAIL is checked before main runs.
__attribute__((constructor)) void checkSettingsAtStart()
{
    failingStart();
}

} // namespace

std::FILE *startCommandLine(const char *commandLine)
{
    ++startsSoFar;
    std::FILE *pipe = startsSoFar == failingStart() ? nullptr : popen(commandLine, "r");
    simTrace({{"call", "popen"}, {"command", commandLine}, {"mode", "rt"}, {"started", pipe != nullptr}});
    if (pipe != nullptr)
        openPipes.push_back(pipe);
    return pipe;
}

void pauseConsole()
{
    simTrace({{"call", "pause"}});
    std::cout << "请按任意键继续. . ." << std::flush;
    std::string line;
    std::getline(std::cin, line);
    std::cout << std::endl;
}
