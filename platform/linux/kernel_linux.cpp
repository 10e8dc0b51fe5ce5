// The kernel calls of platform_kernel.h: Sleep (scaled by the clock's
// SIM_TIME_SCALE, and traced), the standard handles, the last-error pair and
// the calendar time. CloseHandle is the Bluetooth front's, whose radios are
// the only handles there are.
#include "platform_kernel.h"

#include <call_trace.h>
#include <clock.h>
#include <deadline.h>
#include <env_settings.h>

#include <cstdint>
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
    Deadline("Sleep", scaledSeconds(dwMilliseconds / 1000.0)).wait();
}

void GetSystemTime(SYSTEMTIME *lpSystemTime)
{
    const CalendarTime now = calendarNow();
    *lpSystemTime = SYSTEMTIME{static_cast<WORD>(now.year),   static_cast<WORD>(now.month),
                               static_cast<WORD>(now.weekday), static_cast<WORD>(now.day),
                               static_cast<WORD>(now.hour),    static_cast<WORD>(now.minute),
                               static_cast<WORD>(now.second),  static_cast<WORD>(now.millisecond)};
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
