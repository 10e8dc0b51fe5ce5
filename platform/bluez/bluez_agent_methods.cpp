/*
 * Publishes the D-Bus object through which BlueZ puts its questions during a pairing, and answers
 * them from the shared Pairing. Except for AuthorizeService, which is refused outright, a handler
 * first passes checkAsker, which compares the sender and device with those of the pairing, and
 * then returns the code, shows a number through notice or simply accepts. A refusal is thrown as
 * sdbus::Error, which sdbus-c++ sends back as the D-Bus error reply. The handlers hold a plain
 * pointer to the Pairing, so it must outlive the agent object.
 */
#include "bluez_agent_methods.h"

#include "bluez_bus.h"
#include "bluez_notices.h"

#include <cstdio>

namespace bluez {

const char *const AGENT_PATH = "/org/benchrig/btpair/agent";
const char *const CAPABILITY = "DisplayOnly";

namespace {

const char *const REJECTED = "org.bluez.Error.Rejected";

// Being noreturn, it lets a handler use a value after the check that rejects its absence.
[[noreturn]] void reject(const char *why)
{
    throw sdbus::Error(REJECTED, why);
}

void checkAsker(const Pairing &pairing, const sdbus::ObjectPath *device)
{
    // The sender is known only from the message being handled, so the check has to run inside a
    // handler; with no current message the request is refused.
    const sdbus::Message *message = pairing.agent->getCurrentlyProcessedMessage();
    const char *refused = message == nullptr ? "only BlueZ is answered"
                                             : askerRefused(message->getSender(), pairing.bluezOwner,
                                                            device != nullptr ? std::string(*device) : std::string(),
                                                            pairing.devicePath);
    if (refused != nullptr)
        reject(refused);
}

std::string sixDigits(std::uint32_t passkey)
{
    // Pads with zeros, so 42 becomes 000042, as the device shows it. The largest 32-bit value has
    // ten digits and still fits.
    char text[16];
    std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(passkey));
    return text;
}

} // namespace

const char *askerRefused(const std::string &sender, const std::string &bluezOwner, const std::string &device,
                         const std::string &paired)
{
    // Until registration has stored BlueZ's bus name the owner is empty, and every sender is
    // refused.
    if (sender.empty() || sender != bluezOwner)
        return "only BlueZ is answered";
    if (!device.empty() && device != paired)
        return "not the device being paired";
    return nullptr;
}

std::optional<std::uint32_t> passkeyOf(const std::string &code)
{
    // Six digits at most keep the value at 999999 or below, so the sum cannot overflow.
    if (code.empty() || code.size() > 6)
        return std::nullopt;
    std::uint32_t passkey = 0;
    for (char c : code) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // For 0042 the value runs 0, 0, 4, 42; leading zeros count towards the length but not the
        // result.
        passkey = passkey * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return passkey;
}

std::unique_ptr<sdbus::IObject> makeAgent(sdbus::IConnection &connection, Pairing &pairing)
{
    auto agent = sdbus::createObject(connection, AGENT_PATH);
    // A borrowed pointer for checkAsker; it is valid only while the caller keeps the returned
    // object.
    pairing.agent = agent.get();
    Pairing *p = &pairing;
    agent->registerMethod("Release").onInterface(AGENT).implementedAs([p] { checkAsker(*p, nullptr); });
    agent->registerMethod("Cancel").onInterface(AGENT).implementedAs([p] { checkAsker(*p, nullptr); });
    agent->registerMethod("RequestPinCode")
        .onInterface(AGENT)
        .implementedAs([p](const sdbus::ObjectPath &device) {
            checkAsker(*p, &device);
            // A PIN is text, so any code that is not empty is passed on as typed, letters and
            // leading zeros included.
            if (p->code.empty())
                reject("no pairing code was given");
            return p->code;
        });
    agent->registerMethod("RequestPasskey")
        .onInterface(AGENT)
        .implementedAs([p](const sdbus::ObjectPath &device) {
            checkAsker(*p, &device);
            const std::optional<std::uint32_t> passkey = passkeyOf(p->code);
            if (!passkey)
                reject("the pairing code is not a passkey of 1 to 6 digits");
            return *passkey;
        });
    // Numeric comparison: a display-only station shows the number and the
    // person at the device compares it with the device's and accepts there;
    // the station's yes only lets that comparison decide.
    agent->registerMethod("RequestConfirmation")
        .onInterface(AGENT)
        .implementedAs([p](const sdbus::ObjectPath &device, std::uint32_t passkey) {
            checkAsker(*p, &device);
            notice("请核对：设备上应显示【" + sixDigits(passkey) + "】，是这个数字就在设备上接受配对");
        });
    // Passkey or PIN entry: the person at the device types what the station
    // shows.
    agent->registerMethod("DisplayPasskey")
        .onInterface(AGENT)
        .implementedAs([p](const sdbus::ObjectPath &device, std::uint32_t passkey, std::uint16_t) {
            checkAsker(*p, &device);
            notice("请在设备上输入【" + sixDigits(passkey) + "】（再按回车）完成配对");
        });
    agent->registerMethod("DisplayPinCode")
        .onInterface(AGENT)
        .implementedAs([p](const sdbus::ObjectPath &device, const std::string &pincode) {
            checkAsker(*p, &device);
            notice("请在设备上输入 PIN 码【" + pincode + "】完成配对");
        });
    // Just Works: the pairing that the operator chose, of the device being
    // paired, with no number to compare.
    agent->registerMethod("RequestAuthorization")
        .onInterface(AGENT)
        .implementedAs([p](const sdbus::ObjectPath &device) { checkAsker(*p, &device); });
    // No asker check is needed, since the answer is the same refusal for everyone.
    agent->registerMethod("AuthorizeService")
        .onInterface(AGENT)
        .implementedAs([](const sdbus::ObjectPath &, const std::string &) { reject("not offered"); });
    // Exports the methods registered above, so it has to come after the last of them.
    agent->finishRegistration();
    return agent;
}

} // namespace bluez
