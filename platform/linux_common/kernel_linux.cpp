// The kernel calls of the Linux builds: the last-error pair, and Sleep,
// which honours SIM_TIME_SCALE (a test setting, 1 unless set) and is traced.
// CloseHandle belongs to the Bluetooth front, whose radios are the only
// handles there are.
#include "platform_kernel.h"

#include <call_trace.h>
#include <run_settings.h>

namespace {

thread_local DWORD lastError = 0;

// The settings every Linux build shares are checked before main runs.
__attribute__((constructor)) void checkSettingsAtStart()
{
    checkSharedSettings();
}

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
    scaledWait(dwMilliseconds / 1000.0);
}
