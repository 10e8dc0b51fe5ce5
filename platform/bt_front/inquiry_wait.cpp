/*
 * Splits an inquiry's wait into steps of at most one second and rewrites a counter on standard
 * error before each, so that the steps still add up to the full length. Without a terminal, a
 * positive length or a nonzero time scale it makes one plain wait instead.
 */
#include "inquiry_wait.h"

#include <run_settings.h>

#include <cmath>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

bool stderrIsTerminal()
{
#ifdef _WIN32
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

// The line is written whole each time, after a carriage return, so that it
// overwrites itself; wide enough blanks erase it.
void showProgress(long done, long total)
{
    const std::string line = "\r正在搜索蓝牙设备… " + std::to_string(done) + "/" + std::to_string(total) + " 秒";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void eraseProgress()
{
    std::fputs("\r                                        \r", stderr);
    std::fflush(stderr);
}

} // namespace

void waitForInquiry(double seconds)
{
    if (seconds <= 0 || timeScale() == 0 || !stderrIsTerminal()) {
        scaledWait(seconds);
        return;
    }
    // Rounded up so that a part second counts: 2.5 seconds shows 0/3, 1/3 and 2/3, with waits of
    // 1, 1 and 0.5.
    const long total = std::lround(std::ceil(seconds));
    double left = seconds;
    for (long done = 0; left > 0; ++done) {
        showProgress(done, total);
        const double step = left < 1 ? left : 1;
        scaledWait(step);
        left -= step;
    }
    eraseProgress();
}
