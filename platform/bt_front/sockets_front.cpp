// Windows Sockets start-up and clean-up of the Linux builds, where sockets
// need no start-up: the backend says what the start-up returns.
#include "front_calls.h"
#include "front_handles.h"

#include <call_trace.h>

#include <cstring>

int WSAStartup(WORD wVersionRequested, WSADATA *lpWSAData)
{
    const auto serialised = frontStart();
    TraceRecord record("WSAStartup");
    record.integer("version", wVersionRequested);
    const int error = btBackendSocketsStartup();
    if (error == 0 && lpWSAData != nullptr) {
        std::memset(lpWSAData, 0, sizeof *lpWSAData);
        lpWSAData->wVersion = wVersionRequested;
        lpWSAData->wHighVersion = MAKEWORD(2, 2);
        std::strcpy(lpWSAData->szDescription, "Linux sockets");
    }
    return frontEnd(record, FRONT_LAST_ERROR_KEPT, error);
}

int WSACleanup()
{
    const auto serialised = frontStart();
    return frontEnd(TraceRecord("WSACleanup"), FRONT_LAST_ERROR_KEPT, 0);
}
