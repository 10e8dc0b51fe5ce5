// The simulated Bluetooth neighbourhood as a backend of the Bluetooth front:
// radios and devices in the order of the neighbourhood file, an inquiry that
// always starts and finds the devices in range at that inquiry, a listing of
// those and of the devices this computer remembers, and pairing that checks
// the device's pin and answers its auth_result.
#include <bt_backend.h>

#include "bt_neighbourhood.h"

#include <bt_text.h>
#include <call_trace.h>
#include <console_line.h>
#include <clock.h>
#include <env_settings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The neighbourhood is checked with the other settings (in a Windows DLL at
// the first Bluetooth call).
BENCHRIG_SETTINGS_CHECK(neighbourhoodCheck, simLoadNeighbourhood);

struct Found {
    SimRadio *radio;
    SimDevice *device;
};

// The device with `address` on the radio at `place` (on any radio:
// BT_ANY_RADIO).
Found findDevice(const BLUETOOTH_ADDRESS &address, std::size_t place = BT_ANY_RADIO)
{
    std::vector<SimRadio> &radios = simNeighbourhood().radios;
    for (std::size_t r = 0; r < radios.size(); ++r)
        if (place == BT_ANY_RADIO || r == place)
            for (SimDevice &device : radios[r].devices)
                if (sameBtAddress(device.address, address))
                    return {&radios[r], &device};
    return {nullptr, nullptr};
}

// Each radio's last listing: the places of its listed devices.
std::vector<std::vector<std::size_t>> listings;

SYSTEMTIME now()
{
    SYSTEMTIME time{};
    GetSystemTime(&time);
    return time;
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
    std::string line = "bthprops.cpl：正在使用模拟的蓝牙（simulated Bluetooth），不使用任何蓝牙适配器；蓝牙环境："
                       + simNeighbourhoodOrigin();
    if (simNeighbourhood().winsockError != 0)
        line += "；其中的 winsock_error " + std::to_string(simNeighbourhood().winsockError)
                + " 在这里不起作用，因为 WSAStartup 是系统的（ws2_32.dll）";
    if (settingText(Setting::SIM_TIME_SCALE) != nullptr && timeScale() != 1)
        line += "；SIM_TIME_SCALE 只作用于模拟的查询，不作用于程序自己的等待（Sleep 是系统的）";
    writeStderrLine(line);
#endif
}

std::vector<BtBackendRadio> btBackendRadios()
{
    std::vector<BtBackendRadio> radios;
    for (const SimRadio &radio : simNeighbourhood().radios)
        radios.push_back({radio.wideName, radio.address, radio.deviceClass, radio.lmpSubversion, radio.manufacturer,
                          static_cast<DWORD>(radio.infoError ? ERROR_GEN_FAILURE : ERROR_SUCCESS)});
    return radios;
}

DWORD btBackendRadiosError()
{
    return ERROR_SUCCESS;
}

bool btBackendStartInquiry(std::size_t radio)
{
    ++simRadio(radio).inquiries;
    return true;
}

void btBackendDuringInquiry()
{
}

void btBackendStopInquiry(std::size_t place)
{
    SimRadio &radio = simRadio(place);
    const SYSTEMTIME seen = now();
    for (SimDevice &device : radio.devices)
        if (simInRange(radio, device))
            device.lastSeen = seen;
}

void btBackendListDevices(std::size_t place)
{
    const SimRadio &radio = simRadio(place);
    if (listings.size() <= place)
        listings.resize(place + 1);
    std::vector<std::size_t> &listed = listings[place];
    listed.clear();
    for (std::size_t i = 0; i < radio.devices.size(); ++i)
        if (radio.devices[i].remembered || simInRange(radio, radio.devices[i]))
            listed.push_back(i);
}

bool btBackendDevice(std::size_t radio, std::size_t position, BtBackendDevice &device)
{
    if (radio >= listings.size() || position >= listings[radio].size())
        return false;
    const SimDevice &found = simRadio(radio).devices[listings[radio][position]];
    device = {&found.wideName, found.address,        found.deviceClass, false,
              found.remembered, found.authenticated, found.lastSeen,    found.lastUsed};
    return true;
}

DWORD btBackendPair(std::size_t radio, const BLUETOOTH_ADDRESS &address, const std::u16string &code)
{
    const Found found = findDevice(address, radio);
    SimDevice *device = found.device;
    if (device == nullptr)
        return ERROR_DEVICE_NOT_CONNECTED;
    // As Windows: a device paired already is not paired again.
    if (device->authenticated)
        return ERROR_NO_MORE_ITEMS;
    // A remembered device out of range cannot answer.
    if (!simInRange(*found.radio, *device))
        return ERROR_DEVICE_NOT_CONNECTED;
    if (device->hasPin && device->pin != encodeUtf8(code.data(), code.size()))
        return ERROR_NOT_AUTHENTICATED;
    if (device->authResult == ERROR_SUCCESS) {
        device->authenticated = device->remembered = true;
        device->lastUsed = now();
    }
    return device->authResult;
}

DWORD btBackendUpdateRecord(const BLUETOOTH_ADDRESS &address, const std::u16string &name)
{
    SimDevice *device = findDevice(address).device;
    if (device == nullptr)
        return ERROR_DEVICE_NOT_CONNECTED;
    // A record holds only the start of a long name, which is no new name.
    if (name != btRecordName(device->wideName))
        device->wideName = name;
    return ERROR_SUCCESS;
}

int btBackendSocketsStartup()
{
    return static_cast<int>(simNeighbourhood().winsockError);
}
