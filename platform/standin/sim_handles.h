// Handle table of the simulated platform. Every handle that a stand-in call
// hands out is registered here until it is closed, so that tests can tell a
// leaked handle from a closed one.
#pragma once

#include "platform_kernel.h"

#include <string>

enum class SimHandleKind { Radio, RadioFind, DeviceFind };

struct SimHandleInfo {
    SimHandleKind kind;
    int radio;        // index of the radio in the neighbourhood
    int position;     // next radio (radio search) or next device (device search)
    std::string label; // what the trace calls a radio: its address
};

HANDLE simOpenHandle(const SimHandleInfo &info);
// The registered data of `handle` when it is open and of `kind`, else null.
SimHandleInfo *simFindHandle(HANDLE handle, SimHandleKind kind);
// Closes `handle` when it is open and of `kind`.
bool simCloseHandle(HANDLE handle, SimHandleKind kind);
// How many handles are open right now.
int simOpenHandleCount();
