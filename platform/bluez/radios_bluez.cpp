// The radios of the BlueZ backend: BlueZ's adapters (the objects with
// org.bluez.Adapter1), in object-path order, named by their Alias. An adapter
// that is not powered fails its query, so the scan passes it over as it does
// any radio whose query fails.
#include <bt_backend.h>

#include "bluez_bus.h"
#include "bluez_listing.h"
#include "bluez_snapshot.h"

#include <bt_text.h>
#include <call_trace.h>

extern const bool BT_BACKEND_SIMULATED = false;

void btBackendStart()
{
    checkSharedSettings();
}

std::vector<BtBackendRadio> btBackendRadios()
{
    std::vector<BtBackendRadio> radios;
    std::vector<std::string> paths;
    bluezKeepAdapters(paths);
    if (!bluezTakeSnapshot())
        return radios;
    for (const auto &adapter : bluez::withInterface(bluezSnapshot(), bluez::ADAPTER)) {
        const bluez::Properties &properties = *adapter.second;
        // BlueZ's D-Bus interface tells neither the LMP subversion nor the
        // maker of an adapter.
        BtBackendRadio radio{u"", {}, bluez::property(properties, "Class", std::uint32_t(0)), 0, 0, ERROR_SUCCESS};
        decodeUtf8(bluez::property(properties, "Alias", std::string()), radio.name);
        const bool addressed = parseBtAddressText(bluez::property(properties, "Address", std::string()), radio.address);
        if (!addressed || !bluez::property(properties, "Powered", false)) {
            radio.queryError = ERROR_NOT_READY;
            const std::string &path = *adapter.first;
            bluez::notice("adapter " + path.substr(path.rfind('/') + 1) + " (\""
                          + bluez::property(properties, "Alias", std::string()) + "\") is "
                          + (addressed ? "not powered" : "without a usable address") + "; it is passed over");
        }
        radios.push_back(radio);
        paths.push_back(*adapter.first);
    }
    bluezKeepAdapters(std::move(paths));
    return radios;
}

int btBackendSocketsStartup()
{
    return 0;
}
