#include "bluez_pairing_agent.h"

#include "bluez_agent_methods.h"
#include "bluez_agent_registration.h"
#include "bluez_adapter_state.h"
#include "bluez_bus.h"
#include "bluez_errors.h"
#include "bluez_owner.h"
#include "bluez_pairing_outcome.h"
#include "bluez_bus_wait.h"
#include "bluez_signals.h"
#include "bluez_notices.h"

#include <bt_text.h>
#include <call_trace.h>
#include <clock.h>
#include <env_settings.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bluez {

namespace {

// BlueZ's time for the whole pairing (setting up the agent, finding the
// device again, Pair): a person may have to act on the device, far longer
// than D-Bus's default. Times SIM_TIME_SCALE.
const double PAIR_SECONDS = 120;
// After that, what cancelling and unregistering may take together, times
// SIM_TIME_SCALE, but at least 2 s for the two.
const double CLEANUP_SECONDS = 5;
const double SHORTEST_CLEANUP_SECONDS = 2;
// Of the promised end, what the program keeps for its own: the outcome's
// line, the record's update, closing the connection and exiting.
const double EXIT_RESERVE_SECONDS = 0.5;

// A controller that the kernel removes is first reported switched off,
// then gone: what a failed Pair finds off is looked at this long more.
const double REMOVAL_SETTLES_SECONDS = 0.5;

// Whether BlueZ says that the device is bonded now, asked until `deadline`.
bool bondedNow(const Pairing &pairing, const Deadline &deadline)
{
    try {
        return deviceBondedNow(pairing.devicePath, deadline);
    } catch (const sdbus::Error &) {
        return false;
    }
}

// Whether this pairing bonded the device: BlueZ said so during Pair, or
// says so now (asked until `deadline`), of a device it did not hold paired
// before Pair.
bool bondedByThisPairing(const Pairing &pairing, const Deadline &deadline)
{
    return !pairing.bondedBefore && (pairing.bonded || bondedNow(pairing, deadline));
}

// A pairing whose bonding completed, but whose Pair did not answer (or
// failed, `error`) afterwards: BlueZ's search of the device's services did
// not finish. The pairing stands, as on Windows, which returns once the
// devices are authenticated.
DWORD bondedWithoutServices(const Pairing &pairing, const std::string &error)
{
    notice("设备 " + pairing.address + " 已配对（bonded），但 BlueZ 对它的服务搜索没有完成（"
                  + (error.empty() ? std::string("Pair 没有应答") : "Pair：" + error)
                  + "）；配对有效，设备的服务在它下次连接时再查");
    return ERROR_SUCCESS;
}

// Whether the device's adapter is off, blocked or gone after a failed
// Pair (said in one line), until `deadline`.
bool adapterUnusableAfterPair(sdbus::IConnection &connection, Pairing &pairing, const Deadline &deadline)
{
    std::string alias;
    AdapterState state = pairing.adapterGone ? AdapterState::Gone : adapterState(pairing.adapterPath, &alias);
    if (state == AdapterState::Off) {
        const bool never = false;
        serveUntil(connection, never, pairing,
                   Deadline("the adapter's removal after a failed Pair", REMOVAL_SETTLES_SECONDS, deadline));
        if (pairing.adapterGone)
            state = AdapterState::Gone;
    }
    if (state == AdapterState::On || state == AdapterState::Unknown)
        return false;
    noticeAdapter(pairing.adapterPath, state, alias);
    return true;
}

// Calls Pair and waits for its answer until `clock.pairUntil`; the Windows
// code of the outcome.
DWORD callPair(sdbus::IConnection &connection, Pairing &pairing, const PairingClock &clock, bool askBonded)
{
    // Only a bonding that this Pair made is this pairing's: a device that
    // BlueZ held paired already (an earlier pairing) whose Pair fails is
    // not told as paired.
    if (askBonded)
        pairing.bondedBefore =
            pairing.bondedBefore || bondedNow(pairing, callDeadlineInside("Get Bonded", clock.pairUntil));
    pairing.bonded = false;
    auto device = sdbus::createProxy(connection, SERVICE, pairing.devicePath);
    bool answered = false;
    std::string error;
    std::string message;
    auto pending = device->callMethodAsync("Pair")
                       .onInterface(DEVICE)
                       // sd-bus's own limit comes after the program's.
                       .withTimeout(clock.pairUntil.left() + std::chrono::seconds(1))
                       .uponReplyInvoke([&](const sdbus::Error *failure) {
                           answered = true;
                           if (failure != nullptr) {
                               error = failure->getName();
                               message = failure->getMessage();
                           }
                       });
    Wait outcome = serveUntil(connection, answered, pairing, clock.pairUntil);
    if (outcome == Wait::Bonded) {
        // Bonded: BlueZ now searches the device's services before Pair
        // answers, which a call's limit more may take.
        pairing.bondHeeded = true;
        outcome = serveUntil(connection, answered, pairing,
                             callDeadlineInside("Pair after the bonding", clock.pairUntil));
        if (outcome == Wait::TimedOut) {
            pending.cancel();
            traceCall("Pair", pairing.devicePath, "bonded, no answer");
            return bondedWithoutServices(pairing, "");
        }
    }
    if (outcome != Wait::Answered)
        pending.cancel();
    DWORD code = ERROR_GEN_FAILURE;
    switch (outcome) {
    case Wait::Answered: {
        traceCall("Pair", pairing.devicePath, error, message);
        const AnsweredPair answer{
            error, pairing.bondedBefore,
            // Only the bus can tell a lost BlueZ from a BlueZ that said
            // NoReply.
            [&] { return !stillThere(connection, pairing, code); },
            [&] { return pairing.bonded || bondedNow(pairing, clock.cleanUpUntil); },
            [&] { return adapterUnusableAfterPair(connection, pairing, clock.cleanUpUntil); }};
        switch (answeredPairEnd(answer)) {
        case PairEnd::Paired:
            return ERROR_SUCCESS;
        case PairEnd::BluezLost:
            return code;
        case PairEnd::BondedWithoutServices:
            return bondedWithoutServices(pairing, errorText(sdbus::Error(error, message)));
        case PairEnd::AdapterUnusable:
            return ERROR_DEVICE_NOT_CONNECTED;
        case PairEnd::Failed:
            break;
        }
        noticeFailure("Pair", sdbus::Error(error, message));
        return pairFailureCode(error);
    }
    case Wait::TimedOut:
        traceCall("Pair", pairing.devicePath, "timed out");
        pairing.pairTimedOut = true;
        return ERROR_TIMEOUT;
    case Wait::AdapterGone:
        traceCall("Pair", pairing.devicePath, "the adapter was removed");
        noticeAdapter(pairing.adapterPath, AdapterState::Gone);
        return ERROR_DEVICE_NOT_CONNECTED;
    case Wait::BluezGone:
        traceCall("Pair", pairing.devicePath, "BlueZ left the bus");
        return lostBluez(pairing, false, BLUEZ_LEFT);
    case Wait::BusGone:
        traceCall("Pair", pairing.devicePath, "the bus went away");
        return lostBluez(pairing, true, "与系统总线的连接断了");
    case Wait::Bonded:
        break;
    }
    return code;
}

// The Windows code of a call that set up the agent and failed.
DWORD setupFailure(sdbus::IConnection &connection, Pairing &pairing, const char *method, const sdbus::Error &e)
{
    DWORD code = ERROR_GEN_FAILURE;
    if (timedOut(e.getName()) && !stillThere(connection, pairing, code))
        return code;
    noticeFailure(method, e);
    return setupFailureCode(e.getName());
}

// Asks BlueZ to cancel a Pair that did not end in time, until `deadline`,
// then, where BlueZ answered (whatever it answered), whether this pairing
// bonded the device after all: the person at the device may accept in the
// last moment, the link key landing about when the limit ran out. Says in
// one line what BlueZ answered and what holds now.
Cancelled cancelPairing(sdbus::IConnection &connection, Pairing &pairing, const Deadline &deadline)
{
    std::string error;
    std::string answer;
    try {
        auto device = sdbus::createProxy(connection, SERVICE, pairing.devicePath);
        callWithin(deadline, *device, DEVICE, "CancelPairing");
    } catch (const sdbus::Error &e) {
        error = e.getName();
        answer = errorText(e);
    }
    const std::string asked = "BlueZ 的 Pair（" + pairing.devicePath
                              + "）在给配对的时间内没有结束；btpair 已请 BlueZ 取消这次配对（CancelPairing）";
    const Cancelled cancelled = cancelledAs(error, [&] { return bondedByThisPairing(pairing, deadline); });
    switch (cancelled) {
    case Cancelled::Unanswered:
        notice(asked + "，但 BlueZ 没有应答：设备之后仍可能配对成功。用 bluetoothctl info " + pairing.address
                      + " 查看（Paired: yes 即已配对），用 bluetoothctl remove " + pairing.address + " 取消配对");
        break;
    case Cancelled::Bonded:
        notice(asked + cancelAnswerWords(error, answer) + "；但设备 " + pairing.address
                      + " 已配对（bonded）：对方在最后一刻接受了配对，配对有效");
        break;
    case Cancelled::Unpaired:
        notice(asked + cancelAnswerWords(error, answer) + "；设备没有配对，请在设备上接受配对，再配对一次");
        break;
    }
    return cancelled;
}

} // namespace

bool deviceBondedNow(const std::string &devicePath, const Deadline &deadline)
{
    // One property at a time: a name from the air that sd-bus refuses
    // would fail a GetAll of the device.
    auto device = proxy(devicePath);
    try {
        sdbus::Variant bonded;
        callWithin(deadline, *device, PROPERTIES, "Get", std::string(DEVICE),
                          std::string("Bonded"))
            >> bonded;
        if (bonded.containsValueOfType<bool>() && bonded.get<bool>())
            return true;
    } catch (const sdbus::Error &) {
        // A BlueZ without Bonded still tells Paired.
    }
    sdbus::Variant paired;
    callWithin(deadline, *device, PROPERTIES, "Get", std::string(DEVICE), std::string("Paired"))
        >> paired;
    return paired.containsValueOfType<bool>() && paired.get<bool>();
}

PairingClock pairingClock()
{
    const double pair = scaledSeconds(PAIR_SECONDS);
    const double cleanup = std::max(scaledSeconds(CLEANUP_SECONDS), SHORTEST_CLEANUP_SECONDS);
    return PairingClock{Deadline(PAIRING_ENDS, pair + cleanup),
                        Deadline(PAIR_ENDS, pair - EXIT_RESERVE_SECONDS),
                        Deadline(CLEANUP_ENDS, pair + cleanup - EXIT_RESERVE_SECONDS), cleanup};
}

DWORD pairWithAgent(sdbus::IConnection &connection, const Device &device, const std::string &code,
                    const PairingClock &clock, bool askBonded, std::unique_ptr<Registration> registration)
{
    if (!registration) {
        try {
            registration = newRegistration(connection);
        } catch (const sdbus::Error &e) {
            noticeFailure("AddMatch", e);
            return setupFailureCode(e.getName());
        }
    }
    Pairing &pairing = registration->pairing;
    pairing.code = code;
    pairing.devicePath = device.path;
    pairing.adapterPath = device.adapterPath;
    pairing.address = formatBtAddress(device.address);
    pairing.bondedBefore = device.paired;
    if (!registration->registered) {
        try {
            registerWithBluez(*registration, callDeadline("RegisterAgent", clock.pairUntil));
        } catch (const sdbus::Error &e) {
            if (serviceMissing(e.getName())) {
                notice("BlueZ 没有运行（系统总线上没有 org.bluez）：请启动 bluetoothd");
                return ERROR_DEVICE_NOT_CONNECTED;
            }
            if (e.getName() == "org.freedesktop.DBus.Error.Disconnected") {
                notice("系统总线没有应答：" + errorText(e));
                return ERROR_DEVICE_NOT_CONNECTED;
            }
            return setupFailure(connection, pairing, "RegisterAgent", e);
        }
    }
    // A Pair asks the agent of the program that called it: BlueZ's default
    // agent serves only pairings that others begin.
    DWORD result = ERROR_GEN_FAILURE;
    try {
        result = callPair(connection, pairing, clock, askBonded);
    } catch (const sdbus::Error &e) {
        result = setupFailure(connection, pairing, "Pair", e);
    }
    if (pairing.bluezGone || pairing.busGone)
        return result;
    if (result == ERROR_SUCCESS && !pairing.pairTimedOut) {
        // The agent goes once the record is updated, after the outcome's
        // line; the pairing is over, so it answers nothing more.
        pairing.devicePath.clear();
        keepUntilRecordUpdated(std::move(registration));
        return result;
    }

    // Cancelling and unregistering share a few seconds, and never pass
    // the end that leaves the program its own.
    const Deadline cleanupDeadline("cancelling and unregistering", clock.cleanupSeconds, clock.cleanUpUntil);
    bool bluezAnswers = true;
    if (pairing.pairTimedOut) {
        const Cancelled cancelled = cancelPairing(connection, pairing, cleanupDeadline);
        bluezAnswers = cancelled != Cancelled::Unanswered;
        if (cancelled == Cancelled::Bonded)
            result = ERROR_SUCCESS;
    }
    // A BlueZ that did not answer the cancel would not answer this either;
    // it drops the agent anyway when this program's connection closes.
    if (bluezAnswers && !cleanupDeadline.passed())
        unregister(*registration, cleanupDeadline);
    return result;
}

} // namespace bluez
