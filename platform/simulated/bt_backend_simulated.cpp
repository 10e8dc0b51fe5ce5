// The simulated Bluetooth neighbourhood as a backend of the Bluetooth front:
// radios and devices in the order of the neighbourhood file, an inquiry that
// always starts, and pairing that checks the device's pin and answers its
// auth_result.
#include <bt_backend.h>

#include "bt_neighbourhood.h"

#include <bt_text.h>
#include <call_trace.h>
#include <env_settings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

#ifndef _WIN32
// The neighbourhood is checked before main runs. A Windows DLL has no clean
// way to end the program while Windows loads it: there the check comes with
// the first Bluetooth call.
__attribute__((constructor)) void checkSettingsAtStart()
{
    if (!startedWithArguments())
        simLoadNeighbourhood();
}
#endif

SimDevice *findDevice(const BLUETOOTH_ADDRESS &address)
{
    for (SimRadio &radio : simNeighbourhood().radios)
        for (SimDevice &device : radio.devices)
            if (std::memcmp(device.address.rgBytes, address.rgBytes, 6) == 0)
                return &device;
    return nullptr;
}

} // namespace

extern const bool BT_BACKEND_SIMULATED = true;

void btBackendStart()
{
    checkSharedSettings();
    simLoadNeighbourhood();
#ifdef _WIN32
    // A rehearsal must never pass for a real pairing; and a setting that
    // cannot act here is said, not ignored.
    std::string line = "bthprops.cpl: the simulated Bluetooth is in use, no radio is used; neighbourhood: "
                       + simNeighbourhoodOrigin();
    if (simNeighbourhood().winsockError != 0)
        line += "; its winsock_error " + std::to_string(simNeighbourhood().winsockError)
                + " cannot act here, as WSAStartup is the system's (ws2_32.dll)";
    const char *scale = std::getenv("SIM_TIME_SCALE");
    if (scale != nullptr && *scale != '\0' && timeScale() != 1)
        line += "; SIM_TIME_SCALE acts on the simulated inquiry only, not on the program's own waits"
                " (Sleep is the system's)";
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
#endif
}

std::vector<BtBackendRadio> btBackendRadios()
{
    std::vector<BtBackendRadio> radios;
    for (const SimRadio &radio : simNeighbourhood().radios)
        radios.push_back({radio.wideName, radio.address, 0,
                          static_cast<DWORD>(radio.infoError ? ERROR_GEN_FAILURE : ERROR_SUCCESS)});
    return radios;
}

bool btBackendStartInquiry(std::size_t)
{
    return true;
}

void btBackendStopInquiry(std::size_t)
{
}

void btBackendListDevices(std::size_t)
{
}

bool btBackendDevice(std::size_t radio, std::size_t position, BtBackendDevice &device)
{
    const std::vector<SimDevice> &devices = simRadio(radio).devices;
    if (position >= devices.size())
        return false;
    const SimDevice &found = devices[position];
    device = {&found.wideName, found.address, 0, false, found.authenticated, found.authenticated};
    return true;
}

DWORD btBackendPair(const BLUETOOTH_ADDRESS &address, const std::u16string &code)
{
    SimDevice *device = findDevice(address);
    if (device == nullptr)
        return ERROR_DEVICE_NOT_CONNECTED;
    // As Windows: a device paired already is not paired again.
    if (device->authenticated)
        return ERROR_NO_MORE_ITEMS;
    if (device->hasPin && device->pin != encodeUtf8(code.data(), code.size()))
        return ERROR_NOT_AUTHENTICATED;
    if (device->authResult == ERROR_SUCCESS)
        device->authenticated = true;
    return device->authResult;
}

DWORD btBackendTrust(const BLUETOOTH_ADDRESS &address)
{
    return findDevice(address) != nullptr ? ERROR_SUCCESS : ERROR_DEVICE_NOT_CONNECTED;
}

int btBackendSocketsStartup()
{
    return static_cast<int>(simNeighbourhood().winsockError);
}
