// Whether one of BlueZ's adapters can be used now, and the one line that
// says why not: switched off, held off by rfkill, or no longer there (a USB
// adapter pulled out, a controller the kernel removed).
#pragma once

#include "bluez_bus.h"

#include <string>
#include <vector>

namespace bluez {

enum class AdapterState { On, Off, Blocked, Gone, Unknown };

// The adapter's short name (hci0) from its object path.
std::string adapterName(const std::string &adapterPath);
// How a line names the adapter: "蓝牙适配器 hci0（“alias”）", or without
// the alias where BlueZ does not tell it.
std::string adapterTitle(const std::string &adapterPath, const std::string &alias);

// The state that BlueZ's properties of an adapter (`properties`, of
// org.bluez.Adapter1) tell, with the kernel's rfkill switches of the
// adapter read as `rfkillSet`: On, Off or Blocked. BlueZ's PowerState says
// "off-blocked" only once a switch-on was refused (and 5.66 has none), so
// the switch tells a block too.
AdapterState adapterStateOf(const Properties &properties, bool rfkillSet);
// The same with the adapter's switches read now, where the system has
// them; an adapter seen on starts a new outage.
AdapterState readAdapterState(const std::string &adapterPath, const Properties &properties);

// Whether an outage in `state` gets its line, given what was said of the
// adapter since it was last seen on (`saidBefore`, On for nothing): one
// outage, one line, and a block lifted leaves the adapter off, which the
// blocked line's advice covers.
bool outageToSay(AdapterState saidBefore, AdapterState state);
// How an outage that began during an inquiry (`cause`: Off or Blocked)
// stands at its end, where the adapter is `now`: unblocked but still off
// is the block's.
AdapterState outageAtInquiryEnd(AdapterState cause, AdapterState now);

// The line for the adapter titled `adapter` (adapterTitle) in `state` (Off,
// Blocked, Gone; empty for the others), `unblock` saying how to lift a block.
std::string outageLine(const std::string &adapter, AdapterState state, const std::string &unblock);
// The line for an adapter that went off (`cause`) during the inquiry and is
// back on at its end.
std::string backOnLine(const std::string &adapter, AdapterState cause);
// How to lift a block: the rfkill command where it is installed; where it
// is not (Debian installs it with its own package), how to get it, and the
// kernel's switch that lifts the block without it (the first of
// `switches`, rfkill0 ...).
std::string unblockAdvice(bool rfkillInstalled, const std::vector<std::string> &switches);

// What BlueZ says of the adapter at `adapterPath` now, and its Alias in
// `alias` when given; Gone when BlueZ no longer has the object, Unknown
// when BlueZ did not answer.
AdapterState adapterState(const std::string &adapterPath, std::string *alias = nullptr);

// Says once that the adapter (named `alias`, when BlueZ still tells it) is
// off, blocked or gone, with what to do; an adapter said blocked is not
// said off as well until it was seen on (unblocked, it stays off until it
// is switched on, as the blocked line tells).
void noticeAdapter(const std::string &adapterPath, AdapterState state, const std::string &alias = "");

// True when the adapter at `adapterPath` is off, blocked or gone now (said
// as above); false when it is on or BlueZ did not answer.
bool adapterUnusable(const std::string &adapterPath);

} // namespace bluez
