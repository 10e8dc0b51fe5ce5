// Kernel and Sockets calls of the BlueZ platform. Sleep honours
// SIM_TIME_SCALE, a test setting (1 unless set), as the inquiry does; Linux
// needs no socket start-up.
#include "platform_bluetooth.h"

#include "sim_settings.h"

#include <cstring>

namespace {

// SIM_TIME_SCALE is checked before main runs.
__attribute__((constructor)) void checkSettingsAtStart()
{
    simTimeScale();
}

} // namespace

void Sleep(DWORD dwMilliseconds)
{
    simWait(dwMilliseconds / 1000.0);
}

int WSAStartup(WORD wVersionRequested, WSADATA *lpWSAData)
{
    if (lpWSAData != nullptr) {
        std::memset(lpWSAData, 0, sizeof *lpWSAData);
        lpWSAData->wVersion = wVersionRequested;
        lpWSAData->wHighVersion = MAKEWORD(2, 2);
        std::strcpy(lpWSAData->szDescription, "Linux sockets");
    }
    return 0;
}

int WSACleanup()
{
    return 0;
}
