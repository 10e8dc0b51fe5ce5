#include "inquiry_progress.h"

#include <platform_kernel.h>

#include <chrono>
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

void showProgress(long done, long total)
{
    const std::string line = "\r正在搜索蓝牙设备… " + std::to_string(done) + "/" + std::to_string(total) + " 秒";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void count(long total)
{
    std::unique_lock<std::mutex> lock(counterMutex);
    for (long done = 1;; ++done) {
        if (counterWake.wait_for(lock, std::chrono::seconds(1), [] { return inquiryOver; }))
            return;
        showProgress(done < total ? done : total, total);
    }
}

} // namespace

void startInquiryProgress(double seconds)
{
    if (counter.joinable() || !stderrIsConsole())
        return;
    const long total = std::lround(seconds);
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
    // Blanks as wide as the line, then back to its start.
    std::fputs("\r                                        \r", stderr);
    std::fflush(stderr);
}
