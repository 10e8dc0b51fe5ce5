#include "inquiry_progress.h"

#include <console_line.h>
#include <platform_kernel.h>
#include <clock.h>
#include <deadline.h>

#include <cstdlib>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The inquiry blocks inside the platform's call; the count runs on a thread
// of its own that only ever writes this one line.
std::thread counter;
std::mutex counterMutex;
std::condition_variable counterWake;
bool inquiryOver = false;

bool stderrIsConsole()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

// The line, or its short form on a narrow console, or nothing when even
// that would wrap.
void showProgress(long done, long total)
{
    const std::string count = std::to_string(done) + "/" + std::to_string(total) + " 秒";
    const int room = statusLineColumns();
    std::string line = "正在搜索蓝牙设备… " + count;
    if (consoleColumns(line) > room)
        line = count;
    if (consoleColumns(line) > room)
        return;
    showStatusLine(line);
}

// However the program ends during an inquiry (exit from a platform layer
// among them), the count stops and its line goes first.
void stopAtExit()
{
    stopInquiryProgress();
}

void count(long total)
{
    std::unique_lock<std::mutex> lock(counterMutex);
    for (long done = 1;; ++done) {
        if (Deadline("", 1).waitOn(counterWake, lock, [] { return inquiryOver; }))
            return;
        showProgress(done < total ? done : total, total);
    }
}

} // namespace

void startInquiryProgress(int units)
{
    if (counter.joinable() || !stderrIsConsole())
        return;
    static const bool stopsAtExit = std::atexit(stopAtExit) == 0;
    (void)stopsAtExit;
    // As long as the platform's clock makes it (a rehearsal's may be short).
    const long total = std::lround(inquiryUnitsSeconds(units));
    interruptErasesStatusLine(true);
    // What is typed during the count shows after the prompt it answers.
    holdTypedAhead(true);
    showProgress(0, total);
    inquiryOver = false;
    counter = std::thread(count, total);
}

void stopInquiryProgress()
{
    if (!counter.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(counterMutex);
        inquiryOver = true;
    }
    counterWake.notify_one();
    counter.join();
    eraseStatusLine();
    interruptErasesStatusLine(false);
    holdTypedAhead(false);
}
