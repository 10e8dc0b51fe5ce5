// The radios of the BlueZ backend: BlueZ's adapters (the objects with
// org.bluez.Adapter1), in object-path order, named by their Alias. An
// adapter that is not powered (switched off, or blocked by rfkill) fails its
// query, so the scan passes it over as it does any radio whose query fails.
#include <bt_backend.h>

#include "bluez_adapter_state.h"
#include "bluez_bus.h"
#include "bluez_discovery.h"
#include "bluez_listing.h"
#include "bluez_snapshot.h"
#include "bluez_notices.h"

#include <bt_text.h>
#include <call_trace.h>
#include <env_settings.h>

extern const bool BT_BACKEND_SIMULATED = false;

namespace {

// BlueZ could not be asked for its adapters at the last listing.
bool unreachable = false;

} // namespace

void btBackendStart()
{
    checkSharedSettings();
}

std::vector<BtBackendRadio> btBackendRadios()
{
    std::vector<BtBackendRadio> radios;
    std::vector<std::string> paths;
    bluez::keepAdapters(paths);
    unreachable = !bluez::takeSnapshot();
    if (unreachable)
        return radios;
    for (const auto &adapter : bluez::withInterface(bluez::snapshot(), bluez::ADAPTER)) {
        const bluez::Properties &properties = *adapter.second;
        // BlueZ's D-Bus interface tells neither the LMP subversion nor the
        // maker of an adapter.
        BtBackendRadio radio{u"", {}, bluez::property(properties, "Class", std::uint32_t(0)), 0, 0, ERROR_SUCCESS};
        decodeUtf8(bluez::property(properties, "Alias", std::string()), radio.name);
        const bool addressed = parseBtAddressText(bluez::property(properties, "Address", std::string()), radio.address);
        const std::string &path = *adapter.first;
        const std::string alias = bluez::property(properties, "Alias", std::string());
        if (!addressed) {
            radio.queryError = ERROR_NOT_READY;
            bluez::notice("蓝牙适配器 " + bluez::adapterName(path) + "（“" + alias + "”）没有可用的地址，跳过它");
        } else {
            const bluez::AdapterState state = bluez::readAdapterState(path, properties);
            if (state != bluez::AdapterState::On) {
                radio.queryError = ERROR_NOT_READY;
                bluez::noticeAdapter(path, state, alias);
            }
        }
        radios.push_back(radio);
        paths.push_back(*adapter.first);
    }
    // No adapter at all is the program's to say, as on every platform.
    bluez::keepAdapters(std::move(paths));
    return radios;
}

DWORD btBackendRadiosError()
{
    return unreachable ? ERROR_SERVICE_NOT_ACTIVE : ERROR_SUCCESS;
}

int btBackendSocketsStartup()
{
    return 0;
}
