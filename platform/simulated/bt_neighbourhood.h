// The simulated Bluetooth neighbourhood: local radios and the remote devices
// each one finds. Loaded when the program starts, from the file named by
// BTSIM_SCENARIO or else from the built-in default neighbourhood.
#pragma once

#include "platform_bluetooth.h"

#include <string>
#include <vector>

struct SimDevice {
    std::u16string wideName;   // UTF-16, as in the records
    BLUETOOTH_ADDRESS address;
    ULONG deviceClass;
    bool hasPin;
    bool remembered;
    bool authenticated;
    DWORD authResult;
    std::string pin;
    // In range from inquiry `inRangeFrom` on (counted from 1 on its radio)
    // and, unless `inRangeUntil` is 0, up to and including that one.
    unsigned inRangeFrom;
    unsigned inRangeUntil;
    SYSTEMTIME lastSeen; // set by each inquiry that finds it
    SYSTEMTIME lastUsed; // set when it is paired
};

struct SimRadio {
    std::u16string wideName;
    BLUETOOTH_ADDRESS address;
    ULONG deviceClass;
    USHORT lmpSubversion;
    USHORT manufacturer;
    bool infoError;
    std::vector<SimDevice> devices;
    unsigned inquiries; // how many inquiries have run on it
};

// Whether `device` of `radio` is in range now, at the radio's latest
// inquiry (before the first, as at the first).
bool simInRange(const SimRadio &radio, const SimDevice &device);

struct SimNeighbourhood {
    std::string origin; // where it came from, for messages
    DWORD winsockError;
    std::vector<SimRadio> radios;
};

// Loads and checks the neighbourhood, if that has not happened yet. A file
// that cannot be used ends the process with exit code 2.
void simLoadNeighbourhood();

// The neighbourhood in use.
SimNeighbourhood &simNeighbourhood();
SimRadio &simRadio(std::size_t index);
// Where the neighbourhood in use came from, for the rehearsal's notice.
const std::string &simNeighbourhoodOrigin();

// The built-in default neighbourhood (the text of platform/simulated/default_neighbourhood.json).
extern const char *const simDefaultNeighbourhoodJson;
