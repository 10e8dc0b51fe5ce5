// BlueZ's D-Bus errors: what kind each is, how btpair tells them, and the
// Windows codes that btpair words.
#pragma once

#include "platform_kernel.h"

#include <sdbus-c++/sdbus-c++.h>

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

} // namespace bluez
