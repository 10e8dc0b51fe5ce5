// The simulated Bluetooth neighbourhood: local radios and the remote devices
// each one finds. Loaded once, on the first call that needs it, from the file
// named by BTSIM_SCENARIO or else from the built-in default neighbourhood.
#pragma once

#include "platform_bluetooth.h"

#include <string>
#include <vector>

struct SimDevice {
    std::string name;          // UTF-8, as in the file
    std::u16string wideName;   // UTF-16, as in the records
    BLUETOOTH_ADDRESS address;
    std::string addressText;   // as written in the file, upper-cased
    bool hasPin;
    std::string pin;
    DWORD authResult;
    bool authenticated;
};

struct SimRadio {
    std::string name;
    std::u16string wideName;
    BLUETOOTH_ADDRESS address;
    std::string addressText;
    bool infoError;
    std::vector<SimDevice> devices;
};

struct SimNeighbourhood {
    int winsockError;
    std::vector<SimRadio> radios;
};

// The neighbourhood in use, loaded on first use. A file that cannot be used
// ends the process with exit code 2.
SimNeighbourhood &simNeighbourhood();
SimRadio &simRadio(int index);

// Copies a name into a record's name field: at most BLUETOOTH_MAX_NAME_SIZE
// units, zero-terminated only when it is shorter than the field.
void simCopyName(const std::u16string &name, WCHAR (&field)[BLUETOOTH_MAX_NAME_SIZE]);

// The built-in default neighbourhood (the text of sim/default_neighbourhood.json).
extern const char *const simDefaultNeighbourhoodJson;
