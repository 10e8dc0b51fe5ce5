#include "pairing_agent.h"

#include "bluez_bus.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <poll.h>

namespace {

const char *const AGENT_PATH = "/org/benchrig/btpair/agent";
const char *const CAPABILITY = "KeyboardDisplay";
const char *const REJECTED = "org.bluez.Error.Rejected";
// A person may have to act on the device: far longer than D-Bus's default.
const std::chrono::seconds PAIR_TIMEOUT(120);

[[noreturn]] void reject(const char *why)
{
    throw sdbus::Error(REJECTED, why);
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

std::unique_ptr<sdbus::IObject> makeAgent(sdbus::IConnection &connection, const std::string &code)
{
    auto agent = sdbus::createObject(connection, AGENT_PATH);
    agent->registerMethod("Release").onInterface(bluez::AGENT).implementedAs([] {});
    agent->registerMethod("Cancel").onInterface(bluez::AGENT).implementedAs([] {});
    agent->registerMethod("RequestPinCode").onInterface(bluez::AGENT).implementedAs([code](const sdbus::ObjectPath &) {
        if (code.empty())
            reject("no pairing code was given");
        return code;
    });
    agent->registerMethod("RequestPasskey").onInterface(bluez::AGENT).implementedAs([code](const sdbus::ObjectPath &) {
        if (!isPasskey(code))
            reject("the pairing code is not a passkey of 1 to 6 digits");
        return static_cast<std::uint32_t>(std::stoul(code));
    });
    agent->registerMethod("RequestConfirmation")
        .onInterface(bluez::AGENT)
        .implementedAs([code](const sdbus::ObjectPath &, std::uint32_t passkey) {
            if (code != sixDigits(passkey))
                reject("the pairing code is not the passkey shown");
        });
    agent->registerMethod("DisplayPinCode")
        .onInterface(bluez::AGENT)
        .implementedAs([](const sdbus::ObjectPath &, const std::string &) { reject("not offered"); });
    agent->registerMethod("DisplayPasskey")
        .onInterface(bluez::AGENT)
        .implementedAs([](const sdbus::ObjectPath &, std::uint32_t, std::uint16_t) { reject("not offered"); });
    agent->registerMethod("RequestAuthorization")
        .onInterface(bluez::AGENT)
        .implementedAs([](const sdbus::ObjectPath &) { reject("not offered"); });
    agent->registerMethod("AuthorizeService")
        .onInterface(bluez::AGENT)
        .implementedAs([](const sdbus::ObjectPath &, const std::string &) { reject("not offered"); });
    agent->finishRegistration();
    return agent;
}

// Calls Pair and serves the connection (the agent's requests among it) on
// this thread until Pair has its answer.
std::string callPair(sdbus::IConnection &connection, const std::string &devicePath)
{
    auto device = sdbus::createProxy(connection, bluez::SERVICE, devicePath);
    bool answered = false;
    std::string error;
    auto pending = device->callMethodAsync("Pair")
                       .onInterface(bluez::DEVICE)
                       .withTimeout(PAIR_TIMEOUT)
                       .uponReplyInvoke([&](const sdbus::Error *failure) {
                           answered = true;
                           if (failure != nullptr)
                               error = failure->getName();
                       });
    while (!answered) {
        if (connection.processPendingRequest())
            continue;
        const sdbus::IConnection::PollData wanted = connection.getEventLoopPollData();
        pollfd fd{wanted.fd, wanted.events, 0};
        if (::poll(&fd, 1, wanted.getPollTimeout()) > 0 && (fd.revents & (POLLHUP | POLLERR)) != 0
            && !connection.processPendingRequest())
            return "org.freedesktop.DBus.Error.Disconnected";
    }
    return error;
}

} // namespace

std::string pairWithAgent(sdbus::IConnection &connection, const std::string &devicePath, const std::string &code)
{
    auto agent = makeAgent(connection, code);
    auto manager = sdbus::createProxy(connection, bluez::SERVICE, bluez::MANAGER_PATH);
    const sdbus::ObjectPath agentPath(AGENT_PATH);
    try {
        manager->callMethod("RegisterAgent")
            .onInterface(bluez::AGENT_MANAGER)
            .withArguments(agentPath, std::string(CAPABILITY));
    } catch (const sdbus::Error &e) {
        return e.getName();
    }
    std::string error;
    try {
        manager->callMethod("RequestDefaultAgent").onInterface(bluez::AGENT_MANAGER).withArguments(agentPath);
        error = callPair(connection, devicePath);
    } catch (const sdbus::Error &e) {
        error = e.getName();
    }
    try {
        manager->callMethod("UnregisterAgent").onInterface(bluez::AGENT_MANAGER).withArguments(agentPath);
    } catch (const sdbus::Error &) {
        // BlueZ drops the agent anyway when this program's connection closes.
    }
    return error;
}
