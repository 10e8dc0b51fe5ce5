/*
 * Starts shell command lines, plays the console pause and searches folder lists for executables.
 * Each start is counted before the pipe is opened, then traced whether or not it succeeded. The
 * counter and the pipe list are unlocked shared state, so starts must not overlap between threads.
 */
#include "platform_commands.h"

#include <call_trace.h>
#include <console_text.h>
#include <env_settings.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The pipes stay open until the process ends, as on Windows where nobody
// closes them; kept here so that they stay reachable.
std::vector<std::FILE *> openPipes;
int startsSoFar = 0;

int failingStart()
{
    // Read once; the fallback 0 matches no start, as the count is at least 1 by then.
    static const int failing = static_cast<int>(
        decimalSetting(Setting::SIM_POPEN_FAIL, 1, 1000, 0, true, "命令启动的序号（1、2……，最多 1000）"));
    return failing;
}

// SIM_POPEN_FAIL is checked with the other settings.
BENCHRIG_SETTINGS_CHECK(failingStartCheck, [] { failingStart(); });

} // namespace

std::FILE *startCommandLine(const char *commandLine)
{
    ++startsSoFar;
    // With SIM_POPEN_FAIL=2 the second start yields null without running anything, and the third
    // runs normally.
    std::FILE *pipe = startsSoFar == failingStart() ? nullptr : popen(commandLine, "r");
    TraceRecord("popen").text("command", commandLine).text("mode", "rt").flag("started", pipe != nullptr).write();
    if (pipe != nullptr)
        openPipes.push_back(pipe);
    return pipe;
}

void pauseConsole()
{
    TraceRecord("pause").write();
    std::cout << consoleTextOf("请按任意键继续. . .") << std::flush;
    std::string line;
    std::getline(std::cin, line);
    std::cout << std::endl;
}

bool commandInstalled(const char *name, const char *alsoIn)
{
    const char *path = systemVariableText("PATH");
    const std::string folders = std::string(path != nullptr ? path : "") + ":" + alsoIn;
    std::size_t start = 0;
    while (start <= folders.size()) {
        // The last folder has no colon after it, so npos is cut to the text's length; `start` then
        // passes the end and the loop stops.
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}
