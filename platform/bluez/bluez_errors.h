// BlueZ's D-Bus errors: what kind each is, how btpair tells them, and the
// Windows codes that btpair words.
#pragma once

#include "platform_kernel.h"

#include <sdbus-c++/sdbus-c++.h>

#include <functional>
#include <string>

namespace bluez {

// True when the error says that the call got no answer in time.
bool timedOut(const std::string &errorName);
// True when the error says that BlueZ has no such object (any more).
bool objectGone(const std::string &errorName);
// True when the error says that nobody owns org.bluez.
bool serviceMissing(const std::string &errorName);

// BlueZ's error as BlueZ gave it: its name and its message.
std::string errorText(const sdbus::Error &e);

// True when the system's D-Bus policy (or BlueZ on its behalf) refused the
// call.
bool refusedByPolicy(const std::string &errorName);

// What went wrong with the BlueZ call `method`: for a refusal by the
// policy, that the policy refused it and what usually grants it; else that
// it failed, with BlueZ's error.
std::string failureText(const char *method, const sdbus::Error &e);

// The Windows code for a failed call that ended with the D-Bus error
// `errorName`; ERROR_SUCCESS for an empty name.
DWORD windowsCodeOf(const std::string &errorName);
// The Windows code of a Pair that BlueZ failed with `errorName`: a refusal
// by the policy is a general failure (its line says what grants the call),
// a device that BlueZ no longer has is not connected.
DWORD pairFailureCode(const std::string &errorName);
// The Windows code of a call that set up the agent and failed: one that got
// no answer in time is a time-out, any other a general failure.
DWORD setupFailureCode(const std::string &errorName);

// What a StopDiscovery that failed leaves to say.
enum class StopFailure {
    AdapterGone, // the adapter went, and its discovery with it
    MayGoOn,     // BlueZ may still hold this program as a discovery client
    Nothing,     // no discovery is left (BlueZ or the connection gone, the adapter off)
    Other,       // said as a failure
};
// Of the error `errorName` with `message`, on an adapter that was switched
// off or blocked during the discovery or not (`wentOff`: BlueZ 5.66 then
// restarts the discovery itself and answers InProgress, which the outage's
// line covers); `onTheBus()` is asked, for a call that got no answer in
// time, whether BlueZ still owns its name.
StopFailure stopFailureOf(const std::string &errorName, const std::string &message, bool wentOff,
                          const std::function<bool()> &onTheBus);

} // namespace bluez
