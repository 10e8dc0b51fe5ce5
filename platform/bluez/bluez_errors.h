// BlueZ's D-Bus errors as the Windows codes that btpair words.
#pragma once

#include "platform_kernel.h"

#include <string>

// The Windows code for a failed call that ended with the D-Bus error
// `errorName`; ERROR_SUCCESS for an empty name.
DWORD windowsCodeOf(const std::string &errorName);
