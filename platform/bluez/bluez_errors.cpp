#include "bluez_errors.h"

#include "bluez_bus.h"

#include <cstring>

DWORD windowsCodeOf(const std::string &errorName)
{
    static const struct {
        const char *name;
        DWORD code;
    } codes[] = {
        {"org.bluez.Error.AuthenticationFailed", ERROR_NOT_AUTHENTICATED},
        {"org.bluez.Error.AuthenticationRejected", ERROR_NOT_AUTHENTICATED},
        {"org.bluez.Error.AuthenticationCanceled", ERROR_CANCELLED},
        {"org.bluez.Error.AuthenticationTimeout", ERROR_TIMEOUT},
        {"org.bluez.Error.ConnectionAttemptFailed", ERROR_DEVICE_NOT_CONNECTED},
        {"org.bluez.Error.InProgress", ERROR_BUSY},
        // The device is paired already.
        {"org.bluez.Error.AlreadyExists", ERROR_NO_MORE_ITEMS},
        {"org.bluez.Error.InvalidArguments", ERROR_INVALID_PARAMETER},
        {"org.bluez.Error.NotSupported", ERROR_NOT_SUPPORTED},
        {"org.bluez.Error.NotReady", ERROR_DEVICE_NOT_AVAILABLE},
    };
    if (errorName.empty())
        return ERROR_SUCCESS;
    // The call got no answer in time.
    if (bluez::timedOut(errorName))
        return ERROR_TIMEOUT;
    for (const auto &entry : codes)
        if (errorName == entry.name)
            return entry.code;
    return ERROR_GEN_FAILURE;
}
