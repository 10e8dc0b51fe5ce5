#include "bluez_bus.h"

#include "bluez_objects_read.h"

#include <call_trace.h>
#include <console_line.h>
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
// What was said this run: each line, or each kind of line, once.
std::set<std::string> said;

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

bool managedObjects(ManagedObjects &objects)
{
    sdbus::IConnection *bus = connection();
    if (bus == nullptr)
        return false;
    try {
        ObjectsReadFailure failure;
        if (!bluezReadObjects(objects, failure)) {
            if (failure.name.empty()) {
                const std::string &shape = failure.signature;
                noticeUnreachable("shape", "org.bluez 对 GetManagedObjects 的答复形状不对（" + (shape.empty() ? "空" : shape)
                                               + "，应为 " + OBJECTS_SIGNATURE
                                               + "）：它不像是 bluetoothd，btpair 找不到蓝牙；请检查 org.bluez 由谁提供"
                                                 "（busctl status org.bluez），启动 bluetoothd");
                return false;
            }
            throw sdbus::Error(failure.name, failure.message);
        }
    } catch (const sdbus::Error &e) {
        if (bluezMissing(e.getName())) {
            noticeUnreachable("no bluez", "BlueZ 没有运行（系统总线上没有 org.bluez）：请启动 bluetoothd；"
                                          "在那之前 btpair 找不到蓝牙");
        } else if (refusedByPolicy(e.getName())) {
            noticeFailure("GetManagedObjects", e);
        } else {
            noticeUnreachable("no listing", "BlueZ 没有列出它的适配器（GetManagedObjects）：" + errorText(e)
                                                + "；btpair 当作没有找到蓝牙，继续重新扫描");
            // The connection may be gone; the next scan connects anew.
            systemBus.reset();
        }
        return false;
    }
    return true;
}

namespace {

template <typename T>
bool take(const sdbus::Variant &variant, Value &value)
{
    if (!variant.containsValueOfType<T>())
        return false;
    value = variant.get<T>();
    return true;
}

} // namespace

Properties plainProperties(const BusProperties &properties)
{
    Properties plain;
    for (const auto &property : properties) {
        const sdbus::Variant &v = property.second;
        Value value;
        if (take<std::string>(v, value) || take<sdbus::ObjectPath>(v, value) || take<bool>(v, value)
            || take<std::uint8_t>(v, value) || take<std::int16_t>(v, value) || take<std::uint16_t>(v, value)
            || take<std::int32_t>(v, value) || take<std::uint32_t>(v, value)
            || take<std::vector<std::string>>(v, value))
            plain.emplace(property.first, std::move(value));
    }
    return plain;
}

std::vector<std::pair<const sdbus::ObjectPath *, const Properties *>> withInterface(const ManagedObjects &objects,
                                                                                    const char *name)
{
    std::vector<std::pair<const sdbus::ObjectPath *, const Properties *>> found;
    for (const auto &object : objects) {
        const auto interface = object.second.find(name);
        if (interface != object.second.end())
            found.emplace_back(&object.first, &interface->second);
    }
    return found;
}

std::unique_ptr<sdbus::IProxy> proxy(const std::string &path)
{
    sdbus::IConnection *bus = connection();
    if (bus == nullptr)
        throw sdbus::Error("org.freedesktop.DBus.Error.Disconnected", "no system bus");
    return sdbus::createProxy(*bus, SERVICE, path);
}

void traceCall(const char *method, const std::string &path, const std::string &error, const std::string &message)
{
    if (traceEnabled())
        TraceRecord("bluez")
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

bool timedOut(const std::string &errorName)
{
    return errorName == "org.freedesktop.DBus.Error.NoReply" || errorName == "org.freedesktop.DBus.Error.Timeout"
           || errorName == "org.freedesktop.DBus.Error.TimedOut";
}

bool objectGone(const std::string &errorName)
{
    return errorName == "org.freedesktop.DBus.Error.UnknownObject"
           || errorName == "org.freedesktop.DBus.Error.UnknownMethod"
           || errorName == "org.freedesktop.DBus.Error.UnknownInterface"
           || errorName == "org.freedesktop.DBus.Error.InvalidArgs";
}

bool bluezMissing(const std::string &errorName)
{
    return errorName == "org.freedesktop.DBus.Error.ServiceUnknown"
           || errorName == "org.freedesktop.DBus.Error.NameHasNoOwner";
}

std::string oneLine(const std::string &text)
{
    std::string line;
    bool gap = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n' && text[i] != '\r' && text[i] != '\t')
            continue;
        // The text between two line ends or tabs, after one space.
        if (i > start) {
            if (gap && !line.empty() && line.back() != ' ')
                line += ' ';
            line += printableText(text.substr(start, i - start));
        }
        gap = true;
        start = i + 1;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

void noticeOnce(const std::string &kind, const std::string &text)
{
    if (said.insert(kind).second)
        writeStderrLine(programName() + ": " + oneLine(text));
}

void notice(const std::string &text)
{
    const std::string line = oneLine(text);
    noticeOnce(line, line);
}

std::string errorText(const sdbus::Error &e)
{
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
    if (refusedByPolicy(e.getName()))
        return std::string("系统的 D-Bus 策略拒绝了 btpair 对 BlueZ 的调用 ") + method + "：" + errorText(e)
               + "；请以 root 身份运行 btpair，或加入发行版的 BlueZ 策略指定的用户组（通常是 \"bluetooth\"）";
    return std::string("BlueZ 的 ") + method + " 调用失败：" + errorText(e);
}

void noticeFailure(const char *method, const sdbus::Error &e)
{
    notice(failureText(method, e));
}

} // namespace bluez
