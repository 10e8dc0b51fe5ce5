// A Bluetooth backend that answers what the test scripted, and notes what
// the front asked of it: the front's acceptance test, and the neighbourhood
// of the scan's unit tests. A new backend must satisfy the front the same way
// this one does.
#pragma once

#include <bt_backend.h>

#include <string>
#include <vector>

struct ScriptedDevice {
    std::u16string name;
    const char *address;
    bool connected;
    bool remembered;
    bool authenticated;
    ULONG deviceClass;
    SYSTEMTIME lastSeen;
    SYSTEMTIME lastUsed;
};

struct ScriptedRadio {
    std::u16string name;
    const char *address;
    DWORD queryError;
    bool inquiryStarts;
    std::vector<ScriptedDevice> devices;
};

struct BackendScript {
    std::vector<ScriptedRadio> radios;
    DWORD pairResult = ERROR_SUCCESS;
    DWORD updateResult = ERROR_SUCCESS;
    int socketsStartup = 0;
    DWORD radiosError = ERROR_SUCCESS; // why an empty radio listing is empty
};

// What the backend answers from now on; the calls noted so far are
// forgotten.
void scriptBackend(const BackendScript &script);

// What the front asked since the last script, one entry a call: "start",
// "radios", "inquiry 0", "stop 0", "list 0", "device 0 1", "pair
// 0A:00:00:00:00:01 7315" (with " on 1" when radio 1 was given), "update 0A:00:00:00:00:01 Phone", "sockets".
const std::vector<std::string> &backendCalls();
// How often btBackendStart ran in this process, and how many other backend
// calls came before the first.
int backendStarts();
int backendCallsBeforeStart();

BLUETOOTH_ADDRESS addressFromText(const char *text);
