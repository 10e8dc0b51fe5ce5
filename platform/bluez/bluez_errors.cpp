/*
 * Sorts D-Bus errors by exact comparison of their names and turns them into message texts, Windows
 * codes or a StopFailure. The short predicates hold the lists of names, and the larger functions
 * ask them, so a name added to a predicate also changes the results of the functions that use it.
 * No state is kept between calls. Where a name could fit several results, the order of the tests
 * decides.
 */
#include "bluez_errors.h"

#include "bluez_notices.h"

namespace bluez {

bool timedOut(const std::string &errorName)
{
    return errorName == "org.freedesktop.DBus.Error.NoReply" || errorName == "org.freedesktop.DBus.Error.Timeout"
           || errorName == "org.freedesktop.DBus.Error.TimedOut";
}

bool objectGone(const std::string &errorName)
{
    // Wider than the UnknownObject test in pairFailureCode: there the other three names go on to
    // windowsCodeOf, which has no entry for them and gives ERROR_GEN_FAILURE.
    return errorName == "org.freedesktop.DBus.Error.UnknownObject"
           || errorName == "org.freedesktop.DBus.Error.UnknownMethod"
           || errorName == "org.freedesktop.DBus.Error.UnknownInterface"
           || errorName == "org.freedesktop.DBus.Error.InvalidArgs";
}

bool serviceMissing(const std::string &errorName)
{
    return errorName == "org.freedesktop.DBus.Error.ServiceUnknown"
           || errorName == "org.freedesktop.DBus.Error.NameHasNoOwner";
}

std::string errorText(const sdbus::Error &e)
{
    // Folded before the test for emptiness, so a message of nothing but line ends gives the bare
    // name, without empty brackets.
    const std::string message = oneLine(e.getMessage());
    return message.empty() ? e.getName() : e.getName() + " (" + message + ")";
}

bool refusedByPolicy(const std::string &errorName)
{
    return errorName == "org.freedesktop.DBus.Error.AccessDenied" || errorName == "org.bluez.Error.NotAuthorized"
           || errorName == "org.bluez.Error.NotPermitted";
}

std::string failureText(const char *method, const sdbus::Error &e)
{
    // Asked first, because a refusal needs the advice about root and the user group, which the
    // general text below does not give.
    if (refusedByPolicy(e.getName()))
        return std::string("系统的 D-Bus 策略拒绝了 btpair 对 BlueZ 的调用 ") + method + "：" + errorText(e)
               + "；请以 root 身份运行 btpair，或加入发行版的 BlueZ 策略指定的用户组（通常是 \"bluetooth\"）";
    return std::string("BlueZ 的 ") + method + " 调用失败：" + errorText(e);
}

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
    // Must come before the search: an empty name matches no entry and would end as
    // ERROR_GEN_FAILURE.
    if (errorName.empty())
        return ERROR_SUCCESS;
    // The call got no answer in time.
    if (timedOut(errorName))
        return ERROR_TIMEOUT;
    for (const auto &entry : codes)
        if (errorName == entry.name)
            return entry.code;
    // Names outside the table end here, org.bluez.Error.Failed and the policy refusals among them.
    return ERROR_GEN_FAILURE;
}

DWORD pairFailureCode(const std::string &errorName)
{
    // BlueZ dropped the device before Pair reached it (it forgets a device
    // that it found and could not reach): the device is not there.
    if (errorName == "org.freedesktop.DBus.Error.UnknownObject")
        return ERROR_DEVICE_NOT_CONNECTED;
    return refusedByPolicy(errorName) ? ERROR_GEN_FAILURE : windowsCodeOf(errorName);
}

DWORD setupFailureCode(const std::string &errorName)
{
    // Call this after a failure: unlike windowsCodeOf, it turns an empty name into
    // ERROR_GEN_FAILURE, not ERROR_SUCCESS.
    return timedOut(errorName) ? ERROR_TIMEOUT : ERROR_GEN_FAILURE;
}

StopFailure stopFailureOf(const std::string &errorName, const std::string &message, bool wentOff,
                          const std::function<bool()> &onTheBus)
{
    if (objectGone(errorName))
        return StopFailure::AdapterGone;
    // Must stay above the next test, which takes InProgress whatever `wentOff` says.
    if (errorName == "org.bluez.Error.InProgress" && wentOff)
        return StopFailure::Nothing;
    // The short circuit calls onTheBus() for a time-out and for no other error. A time-out with
    // nobody owning the name falls through to the next test and becomes Nothing.
    if (errorName == "org.bluez.Error.InProgress" || (timedOut(errorName) && onTheBus()))
        return StopFailure::MayGoOn;
    // A discovery that had ended already: an adapter switched off ends it,
    // and then answers NotReady (its own line says that it is off).
    if (timedOut(errorName) || serviceMissing(errorName) || errorName == "org.freedesktop.DBus.Error.Disconnected"
        || errorName == "org.bluez.Error.NotReady"
        || (errorName == "org.bluez.Error.Failed" && oneLine(message) == "No discovery started"))
        return StopFailure::Nothing;
    // Also reached by org.bluez.Error.Failed with any message other than "No discovery started".
    return StopFailure::Other;
}

} // namespace bluez
