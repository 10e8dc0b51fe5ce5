#include "bluez_adapter_state.h"

#include <fstream>
#include <sys/types.h>
#include <dirent.h>

namespace {

// The kernel's rfkill switch of the controller hciN: soft (rfkill block,
// a setting) or hard (a switch on the machine) set.
bool rfkillBlocked(const std::string &hciName)
{
    const std::string folder = "/sys/class/bluetooth/" + hciName;
    DIR *entries = opendir(folder.c_str());
    if (entries == nullptr)
        return false;
    bool blocked = false;
    while (const dirent *entry = readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.compare(0, 6, "rfkill") != 0)
            continue;
        for (const char *kind : {"/soft", "/hard"}) {
            std::ifstream value(folder + "/" + name + kind);
            int set = 0;
            if (value >> set && set != 0)
                blocked = true;
        }
    }
    closedir(entries);
    return blocked;
}

std::string quotedAlias(const std::string &alias)
{
    return alias.empty() ? " " : "（“" + alias + "”）";
}

} // namespace

std::string bluezAdapterName(const std::string &adapterPath)
{
    return adapterPath.substr(adapterPath.rfind('/') + 1);
}

AdapterState bluezAdapterStateOf(const std::string &adapterPath, const bluez::Properties &properties)
{
    if (bluez::property(properties, "Powered", false))
        return AdapterState::On;
    if (bluez::property(properties, "PowerState", std::string()) == "off-blocked"
        || rfkillBlocked(bluezAdapterName(adapterPath)))
        return AdapterState::Blocked;
    return AdapterState::Off;
}

AdapterState bluezAdapterState(const std::string &adapterPath, std::string *alias)
{
    bluez::Properties properties;
    try {
        sdbus::MethodReply reply =
            bluez::call(*bluez::proxy(adapterPath), bluez::PROPERTIES, "GetAll", std::string(bluez::ADAPTER));
        bluez::BusProperties read;
        reply >> read;
        properties = bluez::plainProperties(read);
    } catch (const sdbus::Error &e) {
        return bluez::objectGone(e.getName()) ? AdapterState::Gone : AdapterState::Unknown;
    }
    if (alias != nullptr)
        *alias = bluez::property(properties, "Alias", std::string());
    return bluezAdapterStateOf(adapterPath, properties);
}

void bluezNoticeAdapter(const std::string &adapterPath, AdapterState state, const std::string &alias)
{
    const std::string adapter = "蓝牙适配器 " + bluezAdapterName(adapterPath) + quotedAlias(alias);
    switch (state) {
    case AdapterState::Off:
        bluez::notice(adapter + "已关闭，用不了；请用 bluetoothctl power on 打开它（有几个适配器时先用 "
                                "bluetoothctl select 选中它）");
        break;
    case AdapterState::Blocked:
        bluez::notice(adapter + "被 rfkill 禁用了（blocked），用不了；请用 rfkill unblock bluetooth 解除禁用，"
                                "再用 bluetoothctl power on 打开它");
        break;
    case AdapterState::Gone:
        bluez::notice(adapter + "已不在了（removed）：它被拔出或被系统移除；请插回适配器，用 bluetoothctl list "
                                "查看，再配对一次");
        break;
    case AdapterState::On:
    case AdapterState::Unknown:
        break;
    }
}

bool bluezAdapterUnusable(const std::string &adapterPath)
{
    std::string alias;
    const AdapterState state = bluezAdapterState(adapterPath, &alias);
    if (state == AdapterState::On || state == AdapterState::Unknown)
        return false;
    bluezNoticeAdapter(adapterPath, state, alias);
    return true;
}
