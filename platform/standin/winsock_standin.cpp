// Stand-in Windows Sockets start-up and clean-up.
#include "platform_bluetooth.h"

#include "bt_neighbourhood.h"
#include "sim_trace.h"

#include <cstring>

int WSAStartup(WORD wVersionRequested, WSADATA *lpWSAData)
{
    simTrace({{"call", "WSAStartup"}, {"version", wVersionRequested}});
    const int error = static_cast<int>(simNeighbourhood().winsockError);
    // A non-zero winsockError is returned as the failure and lpWSAData stays untouched. On success
    // wVersion echoes the request, while wHighVersion is fixed at 2.2, that is 0x0202.
    if (error == 0 && lpWSAData != nullptr) {
        std::memset(lpWSAData, 0, sizeof *lpWSAData);
        lpWSAData->wVersion = wVersionRequested;
        lpWSAData->wHighVersion = MAKEWORD(2, 2);
        std::strcpy(lpWSAData->szDescription, "simulated Windows Sockets");
    }
    return error;
}

// Succeeds whether or not WSAStartup came before.
int WSACleanup()
{
    simTrace({{"call", "WSACleanup"}});
    return 0;
}
