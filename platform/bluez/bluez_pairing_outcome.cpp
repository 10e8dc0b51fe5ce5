#include "bluez_pairing_outcome.h"

#include "bluez_errors.h"

namespace bluez {

bool deviceBonded(const Properties &properties)
{
    return property(properties, "Bonded", false) || property(properties, "Paired", false);
}

PairEnd answeredPairEnd(const AnsweredPair &answer)
{
    if (answer.error.empty())
        return PairEnd::Paired;
    if (timedOut(answer.error) && answer.bluezLost())
        return PairEnd::BluezLost;
    // A Pair refused at once bonded nothing: the device is paired already
    // (AlreadyExists), or another program's pairing of it runs
    // (InProgress), which may bond it meanwhile. One that this Pair bonded
    // before it failed is paired. Only a bonding that this Pair made is this
    // pairing's: a device that BlueZ held paired already whose Pair fails is
    // not told as paired.
    const bool refusedAtOnce =
        answer.error == "org.bluez.Error.AlreadyExists" || answer.error == "org.bluez.Error.InProgress";
    if (!refusedAtOnce && !answer.bondedBefore && answer.bondedNow())
        return PairEnd::BondedWithoutServices;
    // An adapter switched off, blocked or removed fails the pairing with
    // whatever the kernel said (AuthenticationFailed, for "Not Powered").
    if (answer.adapterUnusable())
        return PairEnd::AdapterUnusable;
    return PairEnd::Failed;
}

Cancelled cancelledAs(const std::string &error, const std::function<bool()> &bondedByPairing)
{
    if (timedOut(error))
        return Cancelled::Unanswered;
    return bondedByPairing() ? Cancelled::Bonded : Cancelled::Unpaired;
}

std::string cancelAnswerWords(const std::string &error, const std::string &answer)
{
    // DoesNotExist: BlueZ had no pairing left to cancel, as when the
    // bonding completed just before the cancel reached it.
    if (error.empty())
        return "，BlueZ 已应答";
    if (error == "org.bluez.Error.DoesNotExist")
        return "，BlueZ 答已没有可取消的配对（" + answer + "）";
    return "，BlueZ 已应答：" + answer;
}

} // namespace bluez
