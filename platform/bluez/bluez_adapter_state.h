// Whether one of BlueZ's adapters can be used now, and the one line that
// says why not: switched off, held off by rfkill, or no longer there (a USB
// adapter pulled out, a controller the kernel removed).
#pragma once

#include "bluez_bus.h"

#include <string>

namespace bluez {

enum class AdapterState { On, Off, Blocked, Gone, Unknown };

// The adapter's short name (hci0) from its object path.
std::string adapterName(const std::string &adapterPath);
// How a line names the adapter: "蓝牙适配器 hci0（“alias”）", or without
// the alias where BlueZ does not tell it.
std::string adapterTitle(const std::string &adapterPath, const std::string &alias);

// The state that BlueZ's properties of an adapter (`properties`, of
// org.bluez.Adapter1) tell: On, Off or Blocked. BlueZ's PowerState says
// "off-blocked" only once a switch-on was refused, so the kernel's rfkill
// switch of the adapter is read too, where the system has it.
AdapterState adapterStateOf(const std::string &adapterPath, const bluez::Properties &properties);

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
