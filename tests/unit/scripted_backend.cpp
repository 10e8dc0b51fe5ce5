#include "scripted_backend.h"

#include <bt_text.h>

#include <cstdlib>

namespace {

BackendScript script;
std::vector<std::string> calls;
int starts = 0;
int callsBeforeStart = 0;

void note(const std::string &call)
{
    if (starts == 0)
        ++callsBeforeStart;
    calls.push_back(call);
}

} // namespace

void scriptBackend(const BackendScript &next)
{
    script = next;
    // The start counters are left alone, since a start may have happened under an earlier script.
    calls.clear();
}

const std::vector<std::string> &backendCalls()
{
    // This is the live log: later calls extend it and the next scriptBackend empties it, so copy
    // it to keep a snapshot.
    return calls;
}

int backendStarts()
{
    return starts;
}

int backendCallsBeforeStart()
{
    return callsBeforeStart;
}

BLUETOOTH_ADDRESS addressFromText(const char *text)
{
    BLUETOOTH_ADDRESS address{};
    if (!parseBtAddressText(text, address))
        std::abort();
    return address;
}

// Without extern, a const at namespace scope would be local to this file and other files couldn't
// link to it.
extern const bool BT_BACKEND_SIMULATED = true;

void btBackendStart()
{
    ++starts;
    // Written to the log directly, because note would count the first start as a call made before
    // it.
    calls.push_back("start");
}

std::vector<BtBackendRadio> btBackendRadios()
{
    note("radios");
    std::vector<BtBackendRadio> radios;
    for (const ScriptedRadio &radio : script.radios)
        radios.push_back({radio.name, addressFromText(radio.address), 0x20104, 0x1234, 0x0002, radio.queryError});
    return radios;
}

DWORD btBackendRadiosError()
{
    return script.radiosError;
}

bool btBackendStartInquiry(std::size_t radio)
{
    note("inquiry " + std::to_string(radio));
    return script.radios.at(radio).inquiryStarts;
}

void btBackendDuringInquiry()
{
}

void btBackendStopInquiry(std::size_t radio)
{
    note("stop " + std::to_string(radio));
}

void btBackendListDevices(std::size_t radio)
{
    note("list " + std::to_string(radio));
}

bool btBackendDevice(std::size_t radio, std::size_t position, BtBackendDevice &device)
{
    // Logged before the range check, so a request past the last device leaves an entry too.
    note("device " + std::to_string(radio) + " " + std::to_string(position));
    const std::vector<ScriptedDevice> &devices = script.radios.at(radio).devices;
    if (position >= devices.size())
        return false;
    const ScriptedDevice &found = devices[position];
    // The name is passed as a pointer into the stored script and is valid only until the next
    // scriptBackend.
    device = {&found.name,         addressFromText(found.address), found.deviceClass, found.connected,
              found.remembered,    found.authenticated,            found.lastSeen,    found.lastUsed};
    return true;
}

DWORD btBackendPair(std::size_t radio, const BLUETOOTH_ADDRESS &address, const std::u16string &code)
{
    note("pair " + formatBtAddress(address) + " " + encodeUtf8(code.data(), code.size())
         + (radio == BT_ANY_RADIO ? "" : " on " + std::to_string(radio)));
    return script.pairResult;
}

DWORD btBackendUpdateRecord(const BLUETOOTH_ADDRESS &address, const std::u16string &name)
{
    note("update " + formatBtAddress(address) + " " + encodeUtf8(name.data(), name.size()));
    return script.updateResult;
}

int btBackendSocketsStartup()
{
    note("sockets");
    return script.socketsStartup;
}
