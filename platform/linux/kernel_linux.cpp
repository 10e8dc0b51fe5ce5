// The kernel calls of the Linux builds: the last-error pair, the clock, and Sleep,
// which honours SIM_TIME_SCALE (a test setting, 1 unless set) and is traced.
// CloseHandle belongs to the Bluetooth front, whose radios are the only
// handles there are.
#include "platform_kernel.h"

#include <call_trace.h>
#include <clock.h>
#include <env_settings.h>

#include <cstdint>
#include <ctime>
#include <unistd.h>

namespace {

thread_local DWORD lastError = 0;

// A standard stream's handle is its file descriptor plus one: never null,
// and never one of the Bluetooth front's handles.
const std::uintptr_t STREAM_HANDLE_BASE = 1;

} // namespace

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD dwErrCode)
{
    lastError = dwErrCode;
}

void Sleep(DWORD dwMilliseconds)
{
    if (traceEnabled())
        TraceRecord("Sleep").integer("ms", dwMilliseconds).write();
    waitSeconds(scaledSeconds(dwMilliseconds / 1000.0));
}

void GetSystemTime(SYSTEMTIME *lpSystemTime)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    gmtime_r(&now.tv_sec, &parts);
    *lpSystemTime = SYSTEMTIME{static_cast<WORD>(parts.tm_year + 1900), static_cast<WORD>(parts.tm_mon + 1),
                               static_cast<WORD>(parts.tm_wday),        static_cast<WORD>(parts.tm_mday),
                               static_cast<WORD>(parts.tm_hour),        static_cast<WORD>(parts.tm_min),
                               static_cast<WORD>(parts.tm_sec),         static_cast<WORD>(now.tv_nsec / 1000000)};
}

HANDLE GetStdHandle(DWORD nStdHandle)
{
    if (nStdHandle != STD_INPUT_HANDLE && nStdHandle != STD_OUTPUT_HANDLE && nStdHandle != STD_ERROR_HANDLE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const int fd = static_cast<int>(STD_INPUT_HANDLE - nStdHandle);
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(fd) + STREAM_HANDLE_BASE);
}

BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD *lpMode)
{
    const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(hConsoleHandle);
    if (value < STREAM_HANDLE_BASE || value > STREAM_HANDLE_BASE + 2 || lpMode == nullptr
        || isatty(static_cast<int>(value - STREAM_HANDLE_BASE)) != 1) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpMode = 0;
    return TRUE;
}
