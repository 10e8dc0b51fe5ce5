#include "pairing_agent.h"

#include "bluez_bus.h"
#include "bluez_discovery.h"
#include "bluez_errors.h"

#include <bt_text.h>

#include <env_settings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <poll.h>

namespace {

const char *const AGENT_PATH = "/org/benchrig/btpair/agent";
// The station shows numbers and takes no input during a pairing: the
// operator typed the code before it began. So BlueZ asks the station for a
// code only where the device needs one (a legacy PIN), and leaves comparing
// and typing numbers to the person at the device.
const char *const CAPABILITY = "DisplayOnly";
const char *const REJECTED = "org.bluez.Error.Rejected";
const char *const DBUS_SERVICE = "org.freedesktop.DBus";
const char *const DBUS_PATH = "/org/freedesktop/DBus";
// After the Pair limit, what cancelling and unregistering may take
// together, times SIM_TIME_SCALE, but at least 2 s for the two.
const double CLEANUP_SECONDS = 5;
const std::chrono::microseconds SHORTEST_CLEANUP(2000000);

using bluez::Clock;

struct Pairing {
    std::string code;
    std::string devicePath;
    std::string adapterPath;
    std::string address; // as the operator typed it
    std::string bluezOwner; // the unique bus name of bluetoothd
    sdbus::IObject *agent = nullptr;
    bool bluezGone = false;
    bool busGone = false;
    bool pairTimedOut = false; // Pair did not answer in time: it is cancelled
};

[[noreturn]] void reject(const char *why)
{
    throw sdbus::Error(REJECTED, why);
}

// Only BlueZ, asking about the device being paired, is answered.
void checkAsker(const Pairing &pairing, const sdbus::ObjectPath *device)
{
    const sdbus::Message *message = pairing.agent->getCurrentlyProcessedMessage();
    if (message == nullptr || message->getSender() != pairing.bluezOwner)
        reject("only BlueZ is answered");
    if (device != nullptr && *device != pairing.devicePath)
        reject("not the device being paired");
}

bool isPasskey(const std::string &code)
{
    if (code.empty() || code.size() > 6)
        return false;
    for (char c : code)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string sixDigits(std::uint32_t passkey)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(passkey));
    return text;
}

std::unique_ptr<sdbus::IObject> makeAgent(sdbus::IConnection &connection, Pairing &pairing)
{
    auto agent = sdbus::createObject(connection, AGENT_PATH);
    pairing.agent = agent.get();
    Pairing *p = &pairing;
    agent->registerMethod("Release").onInterface(bluez::AGENT).implementedAs([p] { checkAsker(*p, nullptr); });
    agent->registerMethod("Cancel").onInterface(bluez::AGENT).implementedAs([p] { checkAsker(*p, nullptr); });
    agent->registerMethod("RequestPinCode")
        .onInterface(bluez::AGENT)
        .implementedAs([p](const sdbus::ObjectPath &device) {
            checkAsker(*p, &device);
            if (p->code.empty())
                reject("no pairing code was given");
            return p->code;
        });
    agent->registerMethod("RequestPasskey")
        .onInterface(bluez::AGENT)
        .implementedAs([p](const sdbus::ObjectPath &device) {
            checkAsker(*p, &device);
            if (!isPasskey(p->code))
                reject("the pairing code is not a passkey of 1 to 6 digits");
            return static_cast<std::uint32_t>(std::stoul(p->code));
        });
    // Numeric comparison: a display-only station shows the number and the
    // person at the device compares it with the device's and accepts there;
    // the station's yes only lets that comparison decide.
    agent->registerMethod("RequestConfirmation")
        .onInterface(bluez::AGENT)
        .implementedAs([p](const sdbus::ObjectPath &device, std::uint32_t passkey) {
            checkAsker(*p, &device);
            bluez::notice("请核对：设备上应显示【" + sixDigits(passkey) + "】，是这个数字就在设备上接受配对");
        });
    // Passkey or PIN entry: the person at the device types what the station
    // shows.
    agent->registerMethod("DisplayPasskey")
        .onInterface(bluez::AGENT)
        .implementedAs([p](const sdbus::ObjectPath &device, std::uint32_t passkey, std::uint16_t) {
            checkAsker(*p, &device);
            bluez::notice("请在设备上输入【" + sixDigits(passkey) + "】（再按回车）完成配对");
        });
    agent->registerMethod("DisplayPinCode")
        .onInterface(bluez::AGENT)
        .implementedAs([p](const sdbus::ObjectPath &device, const std::string &pincode) {
            checkAsker(*p, &device);
            bluez::notice("请在设备上输入 PIN 码【" + pincode + "】完成配对");
        });
    // Just Works: the pairing that the operator chose, of the device being
    // paired, with no number to compare.
    agent->registerMethod("RequestAuthorization")
        .onInterface(bluez::AGENT)
        .implementedAs([p](const sdbus::ObjectPath &device) { checkAsker(*p, &device); });
    agent->registerMethod("AuthorizeService")
        .onInterface(bluez::AGENT)
        .implementedAs([](const sdbus::ObjectPath &, const std::string &) { reject("not offered"); });
    agent->finishRegistration();
    return agent;
}

// The unique name that owns org.bluez now; empty when nobody does, or when
// the bus does not answer (`busError` then says why).
std::string bluezOwner(sdbus::IConnection &connection, std::string &busError)
{
    std::string owner;
    busError.clear();
    try {
        auto bus = sdbus::createProxy(connection, DBUS_SERVICE, DBUS_PATH);
        bus->callMethod("GetNameOwner")
            .onInterface(DBUS_SERVICE)
            .withTimeout(bluez::callLimit())
            .withArguments(std::string(bluez::SERVICE))
            .storeResultsTo(owner);
    } catch (const sdbus::Error &e) {
        owner.clear();
        if (e.getName() != "org.freedesktop.DBus.Error.NameHasNoOwner")
            busError = bluez::errorText(e);
    }
    return owner;
}

enum class Wait { Answered, TimedOut, BluezGone, BusGone };

// Handles what the connection has for this program now, until the
// deadline; false when the connection broke. A call may have run the reply
// callback even when it says it processed nothing: `answered` is looked at
// after every call.
bool drain(sdbus::IConnection &connection, const bool &answered, const Pairing &pairing, Clock::time_point deadline)
{
    try {
        while (!answered && !pairing.bluezGone && Clock::now() < deadline && connection.processPendingRequest()) {
        }
    } catch (const sdbus::Error &) {
        return false;
    }
    return true;
}

// Serves the connection (the agent's requests among it) on this thread
// until `answered`, BlueZ or the bus goes, or the deadline passes.
Wait serveUntil(sdbus::IConnection &connection, const bool &answered, const Pairing &pairing,
                Clock::time_point deadline)
{
    for (;;) {
        if (!drain(connection, answered, pairing, deadline))
            return Wait::BusGone;
        if (answered)
            return Wait::Answered;
        if (pairing.bluezGone)
            return Wait::BluezGone;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Wait::TimedOut;
        const sdbus::IConnection::PollData wanted = connection.getEventLoopPollData();
        int timeout = wanted.getPollTimeout();
        if (timeout < 0 || timeout > left)
            timeout = static_cast<int>(left);
        pollfd fd{wanted.fd, wanted.events, 0};
        if (::poll(&fd, 1, timeout) > 0 && (fd.revents & (POLLHUP | POLLERR)) != 0) {
            // What came before the hang-up may still hold Pair's answer.
            drain(connection, answered, pairing, deadline);
            return answered ? Wait::Answered : Wait::BusGone;
        }
    }
}

const char *const BLUEZ_LEFT = "org.bluez 离开了系统总线或换了主人";

// BlueZ is lost to the pairing, `why` (its bus broke, or it left the bus):
// noted, said once, and told as a device no longer connected.
DWORD lostBluez(Pairing &pairing, bool busBroke, const std::string &why)
{
    (busBroke ? pairing.busGone : pairing.bluezGone) = true;
    bluez::notice("配对过程中 BlueZ 不见了（BlueZ went away）：" + why);
    return ERROR_DEVICE_NOT_CONNECTED;
}

// Whether the bus still answers and BlueZ is still the one of the pairing;
// when not, says so and sets `code` to ERROR_DEVICE_NOT_CONNECTED.
bool bluezStillThere(sdbus::IConnection &connection, Pairing &pairing, DWORD &code)
{
    std::string busError;
    if (bluezOwner(connection, busError) == pairing.bluezOwner)
        return true;
    code = busError.empty() ? lostBluez(pairing, false, BLUEZ_LEFT)
                            : lostBluez(pairing, true, "系统总线不再应答：" + busError);
    return false;
}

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
    pairing.address = btAddressText(device.address);
    std::string busError;
    pairing.bluezOwner = bluezOwner(connection, busError);
    if (pairing.bluezOwner.empty()) {
        bluez::notice(busError.empty() ? "BlueZ 没有运行（系统总线上没有 org.bluez）：请启动 bluetoothd"
                                       : "系统总线没有应答：" + busError);
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    // Any change of hands of org.bluez ends the pairing.
    auto watch = connection.addMatch(std::string("type='signal',sender='") + DBUS_SERVICE
                                         + "',interface='" + DBUS_SERVICE
                                         + "',member='NameOwnerChanged',arg0='" + bluez::SERVICE + "'",
                                     [&pairing](sdbus::Message &message) {
                                         std::string name, oldOwner, newOwner;
                                         message >> name >> oldOwner >> newOwner;
                                         if (name == bluez::SERVICE && newOwner != pairing.bluezOwner)
                                             pairing.bluezGone = true;
                                     });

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
