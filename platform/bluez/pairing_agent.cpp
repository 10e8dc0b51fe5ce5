#include "pairing_agent.h"

#include "agent_methods.h"
#include "bluez_bus.h"
#include "bluez_discovery.h"
#include "bluez_errors.h"
#include "bluez_owner.h"
#include "bus_wait.h"

#include <bt_text.h>
#include <env_settings.h>

#include <algorithm>
#include <chrono>

namespace {

// After the Pair limit, what cancelling and unregistering may take
// together, times SIM_TIME_SCALE, but at least 2 s for the two.
const double CLEANUP_SECONDS = 5;
const std::chrono::microseconds SHORTEST_CLEANUP(2000000);

using bluez::Clock;

// Calls Pair and waits for its answer until `deadline`; the Windows code of
// the outcome.
DWORD callPair(sdbus::IConnection &connection, Pairing &pairing, Clock::time_point deadline)
{
    auto device = sdbus::createProxy(connection, bluez::SERVICE, pairing.devicePath);
    const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    bool answered = false;
    std::string error;
    std::string message;
    auto pending = device->callMethodAsync("Pair")
                       .onInterface(bluez::DEVICE)
                       // sd-bus's own limit comes after the program's.
                       .withTimeout(std::max(limit, std::chrono::microseconds(0)) + std::chrono::seconds(1))
                       .uponReplyInvoke([&](const sdbus::Error *failure) {
                           answered = true;
                           if (failure != nullptr) {
                               error = failure->getName();
                               message = failure->getMessage();
                           }
                       });
    const Wait outcome = serveUntil(connection, answered, pairing, deadline);
    if (outcome != Wait::Answered)
        pending.cancel();
    DWORD code = ERROR_GEN_FAILURE;
    switch (outcome) {
    case Wait::Answered:
        bluez::traceCall("Pair", pairing.devicePath, error, message);
        if (error.empty())
            return ERROR_SUCCESS;
        // sd-bus answers a pending call with NoReply when the connection
        // closes, before the hang-up shows: only the bus can tell a lost
        // BlueZ from a BlueZ that said NoReply.
        if (bluez::timedOut(error) && !bluezStillThere(connection, pairing, code))
            return code;
        // An adapter switched off fails the pairing with whatever the
        // kernel said (AuthenticationFailed, for "Not Powered").
        if (bluezAdapterSwitchedOff(pairing.adapterPath))
            return ERROR_DEVICE_NOT_CONNECTED;
        bluez::noticeFailure("Pair", sdbus::Error(error, message));
        return bluez::refusedByPolicy(error) ? ERROR_GEN_FAILURE : windowsCodeOf(error);
    case Wait::TimedOut:
        bluez::traceCall("Pair", pairing.devicePath, "timed out");
        pairing.pairTimedOut = true;
        return ERROR_TIMEOUT;
    case Wait::BluezGone:
        bluez::traceCall("Pair", pairing.devicePath, "BlueZ left the bus");
        return lostBluez(pairing, false, BLUEZ_LEFT);
    case Wait::BusGone:
        bluez::traceCall("Pair", pairing.devicePath, "the bus went away");
        return lostBluez(pairing, true, "与系统总线的连接断了");
    }
    return code;
}

// The Windows code of a call that set up the agent and failed: a call that
// got no answer in time is a time-out, any other a general failure.
DWORD setupFailure(sdbus::IConnection &connection, Pairing &pairing, const char *method, const sdbus::Error &e)
{
    DWORD code = ERROR_GEN_FAILURE;
    if (bluez::timedOut(e.getName()) && !bluezStillThere(connection, pairing, code))
        return code;
    bluez::noticeFailure(method, e);
    return bluez::timedOut(e.getName()) ? ERROR_TIMEOUT : ERROR_GEN_FAILURE;
}

// The time left until `deadline`, on the bus library's clock.
std::chrono::microseconds timeUntil(Clock::time_point deadline)
{
    return std::max(std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()),
                    std::chrono::microseconds(1000));
}

// Asks BlueZ to cancel a Pair that did not end in time, until `deadline`,
// and says so, with whether BlueZ answered; where it did not, the device
// may still end up paired, and the line says how to check and undo it.
// True when BlueZ answered.
bool cancelPairing(sdbus::IConnection &connection, const Pairing &pairing, Clock::time_point deadline)
{
    std::string answer;
    bool answered = true;
    try {
        auto device = sdbus::createProxy(connection, bluez::SERVICE, pairing.devicePath);
        bluez::callWithin(timeUntil(deadline), *device, bluez::DEVICE, "CancelPairing");
    } catch (const sdbus::Error &e) {
        answered = !bluez::timedOut(e.getName());
        answer = bluez::errorText(e);
    }
    const std::string asked = "BlueZ 的 Pair（" + pairing.devicePath
                              + "）在给配对的时间内没有结束；btpair 已请 BlueZ 取消这次配对（CancelPairing）";
    if (answered)
        bluez::notice(asked + "，BlueZ 已应答" + (answer.empty() ? "" : "：" + answer));
    else
        bluez::notice(asked + "，但 BlueZ 没有应答：设备之后仍可能配对成功。用 bluetoothctl info " + pairing.address
                      + " 查看（Paired: yes 即已配对），用 bluetoothctl remove " + pairing.address + " 取消配对");
    return answered;
}

} // namespace

DWORD pairWithAgent(sdbus::IConnection &connection, const BluezDevice &device, const std::string &code,
                    Clock::time_point deadline)
{
    Pairing pairing;
    pairing.code = code;
    pairing.devicePath = device.path;
    pairing.adapterPath = device.adapterPath;
    pairing.address = formatBtAddress(device.address);
    std::string busError;
    pairing.bluezOwner = bluezOwner(connection, busError);
    if (pairing.bluezOwner.empty()) {
        bluez::notice(busError.empty() ? "BlueZ 没有运行（系统总线上没有 org.bluez）：请启动 bluetoothd"
                                       : "系统总线没有应答：" + busError);
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    // Any change of hands of org.bluez ends the pairing.
    const sdbus::Slot watch = watchBluezOwner(connection, pairing);

    auto agent = makeAgent(connection, pairing);
    auto manager = sdbus::createProxy(connection, bluez::SERVICE, bluez::MANAGER_PATH);
    const sdbus::ObjectPath agentPath(AGENT_PATH);
    try {
        bluez::callWithin(bluez::callLimitUntil(deadline), *manager, bluez::AGENT_MANAGER, "RegisterAgent", agentPath,
                          std::string(CAPABILITY));
    } catch (const sdbus::Error &e) {
        return setupFailure(connection, pairing, "RegisterAgent", e);
    }
    DWORD result = ERROR_GEN_FAILURE;
    try {
        bluez::callWithin(bluez::callLimitUntil(deadline), *manager, bluez::AGENT_MANAGER, "RequestDefaultAgent",
                          agentPath);
        result = callPair(connection, pairing, deadline);
    } catch (const sdbus::Error &e) {
        result = setupFailure(connection, pairing, "RequestDefaultAgent", e);
    }
    if (pairing.bluezGone || pairing.busGone)
        return result;

    // Cancelling and unregistering share a few seconds after the Pair limit.
    const auto cleanupDeadline =
        std::max(deadline, Clock::now())
        + std::max(std::chrono::duration_cast<Clock::duration>(bluez::scaled(CLEANUP_SECONDS, timeScale())),
                   std::chrono::duration_cast<Clock::duration>(SHORTEST_CLEANUP));
    bool bluezAnswers = true;
    if (pairing.pairTimedOut)
        bluezAnswers = cancelPairing(connection, pairing, cleanupDeadline);
    // A BlueZ that did not answer the cancel would not answer this either;
    // it drops the agent anyway when this program's connection closes.
    if (bluezAnswers && Clock::now() < cleanupDeadline) {
        try {
            bluez::callWithin(timeUntil(cleanupDeadline), *manager, bluez::AGENT_MANAGER, "UnregisterAgent",
                              agentPath);
        } catch (const sdbus::Error &) {
        }
    }
    return result;
}
