#include "bluez_bus.h"

#include "bluez_objects_read.h"
#include "bluez_notices.h"
#include "bluez_errors.h"

#include <call_trace.h>
#include <console_text.h>
#include <clock.h>
#include <env_settings.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace bluez {

namespace {

const double CALL_LIMIT_SECONDS = 10;
const double SHORTEST_CALL_LIMIT_SECONDS = 2;

// What a call's deadline bounds, as the trace names it (built only when
// there is a trace).
std::string answerTo(const char *method)
{
    return traceEnabled() ? std::string("BlueZ's answer to ") + method : std::string();
}

std::unique_ptr<sdbus::IConnection> systemBus;
// What the program says when BlueZ cannot be reached: each kind of line
// once a run, however often BlueZ comes and goes.
void noticeUnreachable(const char *kind, const std::string &text)
{
    noticeOnce(std::string("unreachable: ") + kind, text);
}

} // namespace

sdbus::IConnection *connection()
{
    if (!systemBus) {
        try {
            systemBus = sdbus::createSystemBusConnection();
        } catch (const sdbus::Error &e) {
            noticeUnreachable("no bus", "没有可用的系统 D-Bus 来连接 BlueZ（" + e.getMessage()
                              + "）：请启动系统总线（dbus）和 bluetoothd；在那之前 btpair 找不到蓝牙");
            return nullptr;
        }
    }
    return systemBus.get();
}

void reconnect()
{
    traceCall("reconnect", "/", "");
    systemBus.reset();
}

namespace {

// Says why a listing failed with the D-Bus error `name` (`message`), each
// kind once a run.
void listingFailed(const std::string &name, const std::string &message)
{
    const sdbus::Error error(name, message);
    if (serviceMissing(name)) {
        noticeUnreachable("no bluez", "BlueZ 没有运行（系统总线上没有 org.bluez）：请启动 bluetoothd；"
                                      "在那之前 btpair 找不到蓝牙");
    } else if (refusedByPolicy(name)) {
        noticeFailure("GetManagedObjects", error);
    } else {
        noticeUnreachable("no listing", "BlueZ 没有列出它的适配器（GetManagedObjects）：" + errorText(error)
                                            + "；btpair 当作没有找到蓝牙，继续重新扫描");
        // The connection may be gone; the next scan connects anew.
        systemBus.reset();
    }
}

} // namespace

bool managedObjects(ManagedObjects &objects)
{
    if (connection() == nullptr)
        return false;
    ObjectsReadFailure failure;
    if (readObjects(objects, failure))
        return true;
    if (failure.name.empty()) {
        const std::string &shape = failure.signature;
        noticeUnreachable("shape", "org.bluez 对 GetManagedObjects 的答复形状不对（" + (shape.empty() ? "空" : shape)
                                       + "，应为 " + OBJECTS_SIGNATURE
                                       + "）：它不像是 bluetoothd，btpair 找不到蓝牙；请检查 org.bluez 由谁提供"
                                         "（busctl status org.bluez），启动 bluetoothd");
    } else {
        listingFailed(failure.name, failure.message);
    }
    return false;
}

std::unique_ptr<sdbus::IProxy> proxy(const std::string &path)
{
    sdbus::IConnection *bus = connection();
    // Throwing instead of returning null lets a caller handle a missing bus in the same catch as a
    // failed call.
    if (bus == nullptr)
        throw sdbus::Error("org.freedesktop.DBus.Error.Disconnected", "no system bus");
    return sdbus::createProxy(*bus, SERVICE, path);
}

void traceCall(const char *method, const std::string &path, const std::string &error, const std::string &message)
{
    if (traceEnabled())
        TraceRecord(BLUEZ_RECORD)
            .text("method", method)
            .text("path", path)
            .text("error", error)
            .text("message", message)
            .write();
}

Deadline callDeadline(const char *method)
{
    return Deadline(answerTo(method), scaledSeconds(CALL_LIMIT_SECONDS), SHORTEST_CALL_LIMIT_SECONDS);
}

Deadline callDeadline(const char *method, const Deadline &outer)
{
    return Deadline(answerTo(method), scaledSeconds(CALL_LIMIT_SECONDS), outer, SHORTEST_CALL_LIMIT_SECONDS);
}

Deadline callDeadlineInside(const char *method, const Deadline &outer)
{
    return Deadline(answerTo(method), std::max(scaledSeconds(CALL_LIMIT_SECONDS), SHORTEST_CALL_LIMIT_SECONDS), outer);
}

} // namespace bluez
