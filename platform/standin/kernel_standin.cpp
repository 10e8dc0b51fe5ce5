// Stand-in kernel services: Sleep honours SIM_TIME_SCALE, CloseHandle
// releases the radio handles of the simulated platform.
#include "platform_kernel.h"

#include "sim_handles.h"
#include "sim_settings.h"
#include "sim_trace.h"

namespace {

// The settings every simulated program shares are checked before main runs.
__attribute__((constructor)) void checkSettingsAtStart()
{
    simCheckCommonSettings();
}

} // namespace

void Sleep(DWORD dwMilliseconds)
{
    if (simTracing())
        simTrace({{"call", "Sleep"}, {"ms", dwMilliseconds}});
    simWait(dwMilliseconds / 1000.0);
}

BOOL CloseHandle(HANDLE hObject)
{
    SimHandleInfo *info = simFindHandle(hObject, SimHandleKind::Radio);
    if (info == nullptr) {
        simTrace({{"call", "CloseHandle"}, {"valid", false}});
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    simTrace({{"call", "CloseHandle"}, {"radio", info->label}});
    simCloseHandle(hObject, SimHandleKind::Radio);
    return TRUE;
}
