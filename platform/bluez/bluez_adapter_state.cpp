/*
 * Works out whether an adapter can be used and words the line the operator gets when it cannot. A
 * check reads the adapter's properties over D-Bus, adds the kernel's rfkill switches when it is
 * not powered, and reduces both to one AdapterState. The outages map links the checks:
 * noticeAdapter records there what it said, and reading the adapter as on erases the entry. The
 * functions that judge states and build texts take all they need as arguments, apart from the bus,
 * the kernel's files and the map.
 */
#include "bluez_adapter_state.h"
#include "bluez_notices.h"
#include "bluez_errors.h"

#include <platform_commands.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <vector>

#include <dirent.h>
#include <sys/types.h>

namespace bluez {

namespace {

// The controller hciN's folder of the kernel, which holds its rfkill
// switches.
std::string controllerFolder(const std::string &hciName)
{
    return "/sys/class/bluetooth/" + hciName;
}

// The kernel's rfkill switches of the controller hciN (rfkill0, ...).
std::vector<std::string> rfkillSwitches(const std::string &hciName)
{
    std::vector<std::string> switches;
    DIR *entries = opendir(controllerFolder(hciName).c_str());
    // An adapter without such a folder yields an empty list, which rfkillBlocked reads as not
    // blocked.
    if (entries == nullptr)
        return switches;
    while (const dirent *entry = readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.compare(0, 6, "rfkill") == 0)
            switches.push_back(name);
    }
    closedir(entries);
    // readdir gives no fixed order; sorting makes the switch that unblockAdvice names predictable.
    // The order is textual, so rfkill10 comes before rfkill2.
    std::sort(switches.begin(), switches.end());
    return switches;
}

// Whether one of them is set: soft (rfkill block, a setting) or hard (a
// switch on the machine).
bool rfkillBlocked(const std::string &hciName)
{
    for (const std::string &name : rfkillSwitches(hciName))
        for (const char *kind : {"/soft", "/hard"}) {
            std::ifstream value(controllerFolder(hciName) + "/" + name + kind);
            int set = 0;
            // A file that cannot be opened or holds no number counts as not set.
            if (value >> set && set != 0)
                return true;
        }
    return false;
}

// Whether the rfkill command is installed: on the PATH, or where Debian
// puts it (/usr/sbin, which a user's PATH may lack while sudo finds it).
bool rfkillCommandInstalled()
{
    return commandInstalled("rfkill", "/usr/sbin:/sbin");
}

// What was said of each adapter since it was last seen on: an adapter
// unblocked is off until it is switched on, which the blocked line's
// advice says already.
std::map<std::string, AdapterState> &outages = *new std::map<std::string, AdapterState>;

std::string quotedAlias(const std::string &alias)
{
    // Without an alias a single space separates the adapter's name from the words that follow it.
    return alias.empty() ? " " : "（“" + alias + "”）";
}

} // namespace

std::string adapterName(const std::string &adapterPath)
{
    // /org/bluez/hci0 gives hci0. Without a slash rfind returns npos, which plus 1 wraps to 0, so
    // the whole text is returned.
    return adapterPath.substr(adapterPath.rfind('/') + 1);
}

std::string adapterTitle(const std::string &adapterPath, const std::string &alias)
{
    return "蓝牙适配器 " + adapterName(adapterPath) + quotedAlias(alias);
}

AdapterState adapterStateOf(const Properties &properties, bool rfkillSet)
{
    // Powered is judged first, so an adapter that is on stays On whatever the switches say; a
    // missing property counts as not powered.
    if (property(properties, "Powered", false))
        return AdapterState::On;
    if (property(properties, "PowerState", std::string()) == "off-blocked" || rfkillSet)
        return AdapterState::Blocked;
    return AdapterState::Off;
}

AdapterState readAdapterState(const std::string &adapterPath, const Properties &properties)
{
    const bool powered = property(properties, "Powered", false);
    // The && skips the kernel's folder for a powered adapter, where the switches would not change
    // the result.
    const AdapterState state = adapterStateOf(properties, !powered && rfkillBlocked(adapterName(adapterPath)));
    // Forgetting what was said lets the next outage be judged afresh, as if nothing had been said.
    if (state == AdapterState::On)
        outages.erase(adapterPath);
    return state;
}

bool outageToSay(AdapterState saidBefore, AdapterState state)
{
    if (state == AdapterState::On || state == AdapterState::Unknown)
        return false;
    // Off after Blocked is held back; Blocked after Off still gets its line, because it needs
    // other advice.
    return !(state == AdapterState::Off && saidBefore == AdapterState::Blocked);
}

AdapterState outageAtInquiryEnd(AdapterState cause, AdapterState now)
{
    // Blocked then Off gives Blocked, while Blocked then On gives On, and Off then Blocked gives
    // Blocked.
    return now == AdapterState::Off && cause == AdapterState::Blocked ? AdapterState::Blocked : now;
}

std::string outageLine(const std::string &adapter, AdapterState state, const std::string &unblock)
{
    switch (state) {
    case AdapterState::Off:
        return adapter + "已关闭，用不了；请用 bluetoothctl power on 打开它（有几个适配器时先用 "
                         "bluetoothctl select 选中它）";
    case AdapterState::Blocked:
        return adapter + "被 rfkill 禁用了（blocked），用不了；" + unblock + "，再用 bluetoothctl power on 打开它";
    case AdapterState::Gone:
        return adapter + "已不在了（removed）：它被拔出或被系统移除；请插回适配器，用 bluetoothctl list "
                         "查看，再配对一次";
    case AdapterState::On:
    case AdapterState::Unknown:
        break;
    }
    return "";
}

std::string backOnLine(const std::string &adapter, AdapterState cause)
{
    return adapter + "在搜索期间"
           + (cause == AdapterState::Blocked ? "被 rfkill 禁用过（blocked during the inquiry）"
                                             : "被关闭过（switched off during the inquiry）")
           + "，现在已重新打开；这次搜索可能没有找全设备";
}

std::string unblockAdvice(bool rfkillInstalled, const std::vector<std::string> &switches)
{
    if (rfkillInstalled)
        return "请用 rfkill unblock bluetooth 解除禁用";
    // With rfkill0 first in the list the path is /sys/class/rfkill/rfkill0/soft; with an empty
    // list the rfkill* pattern is left for the operator's shell to expand.
    const std::string soft = "/sys/class/rfkill/" + (switches.empty() ? std::string("rfkill*") : switches.front())
                             + "/soft";
    return "请用 rfkill unblock bluetooth 解除禁用（本机没有 rfkill 命令：用 sudo apt-get install rfkill "
           "装上它；不装也可用 echo 0 | sudo tee " + soft + " 解除）";
}

AdapterState adapterState(const std::string &adapterPath, std::string *alias)
{
    Properties properties;
    try {
        sdbus::MethodReply reply =
            call(*proxy(adapterPath), PROPERTIES, "GetAll", std::string(ADAPTER));
        BusProperties read;
        reply >> read;
        properties = plainProperties(read);
    } catch (const sdbus::Error &e) {
        // Only an error that names a missing object means Gone; any other failure says nothing
        // about the adapter. On both, alias keeps what the caller put in it.
        return objectGone(e.getName()) ? AdapterState::Gone : AdapterState::Unknown;
    }
    if (alias != nullptr)
        *alias = property(properties, "Alias", std::string());
    return readAdapterState(adapterPath, properties);
}

void noticeAdapter(const std::string &adapterPath, AdapterState state, const std::string &alias)
{
    const auto said = outages.find(adapterPath);
    // An adapter without an entry counts as last said On, meaning nothing has been said.
    if (!outageToSay(said != outages.end() ? said->second : AdapterState::On, state))
        return;
    outages[adapterPath] = state;
    const std::string hci = adapterName(adapterPath);
    // The advice is worked out only for a block, since it looks for the rfkill command and lists
    // the kernel's folder.
    notice(outageLine(adapterTitle(adapterPath, alias), state,
                             state == AdapterState::Blocked ? unblockAdvice(rfkillCommandInstalled(), rfkillSwitches(hci))
                                                            : ""));
}

bool adapterUnusable(const std::string &adapterPath)
{
    std::string alias;
    const AdapterState state = adapterState(adapterPath, &alias);
    // Unknown lets the caller go on: a failed query is no proof that the adapter is unusable.
    if (state == AdapterState::On || state == AdapterState::Unknown)
        return false;
    noticeAdapter(adapterPath, state, alias);
    return true;
}

} // namespace bluez
