#include "front_handles.h"

#include "front_calls.h"

#include <bt_text.h>
#include <call_trace.h>

#include <map>
#include <memory>
#ifdef _WIN32
#include <string>
#include <winternl.h>
#endif

namespace {

std::map<HANDLE, std::unique_ptr<FrontHandle>> &handleTable()
{
    static std::map<HANDLE, std::unique_ptr<FrontHandle>> table;
    return table;
}

#ifdef _WIN32
// On Windows a radio handle is a kernel handle: a named event, which the
// program may duplicate and closes with the system's CloseHandle. A handle
// is known by its event's name, which holds the radio's number, never by its
// value: a duplicate names the same radio, and a closed handle's value that
// Windows hands out again for another object names none.
std::map<unsigned long long, std::unique_ptr<FrontHandle>> &radioTable()
{
    static std::map<unsigned long long, std::unique_ptr<FrontHandle>> table;
    return table;
}

std::wstring radioPrefix()
{
    return L"benchrig-bt-radio-" + std::to_wstring(GetCurrentProcessId()) + L"-";
}

std::wstring radioEventName(unsigned long long number)
{
    return L"Local\\" + radioPrefix() + std::to_wstring(number);
}

// One text of what NtQueryObject tells of `handle` (1: its name, 2: its
// type's name), or false.
bool objectText(HANDLE handle, int what, std::wstring &text)
{
    alignas(UNICODE_STRING) unsigned char buffer[1024];
    ULONG length = 0;
    if (NtQueryObject(handle, static_cast<OBJECT_INFORMATION_CLASS>(what), buffer, sizeof buffer, &length) != 0)
        return false;
    const UNICODE_STRING &found = *reinterpret_cast<const UNICODE_STRING *>(buffer);
    text.assign(found.Buffer, found.Length / sizeof(WCHAR));
    return true;
}

// The radio number that `handle`'s event names, if it is one of ours. The
// type comes first: asking a pipe or a file for its name can block.
bool radioNumber(HANDLE handle, unsigned long long &number)
{
    std::wstring type;
    std::wstring full;
    if (handle == nullptr || !objectText(handle, 2, type) || type != L"Event" || !objectText(handle, 1, full))
        return false;
    const std::wstring last = full.substr(full.rfind(L'\\') + 1);
    const std::wstring prefix = radioPrefix();
    if (last.size() <= prefix.size() || last.size() > prefix.size() + 19
        || last.compare(0, prefix.size(), prefix) != 0)
        return false;
    number = 0;
    for (std::size_t i = prefix.size(); i < last.size(); ++i) {
        if (last[i] < L'0' || last[i] > L'9')
            return false;
        number = number * 10 + static_cast<unsigned long long>(last[i] - L'0');
    }
    return true;
}

// A radio that the program has closed every handle of is gone.
bool radioStillOpen(unsigned long long number)
{
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, radioEventName(number).c_str());
    if (event == nullptr)
        return false;
    CloseHandle(event);
    return true;
}

void forgetClosedRadios()
{
    for (auto it = radioTable().begin(); it != radioTable().end();)
        it = radioStillOpen(it->first) ? std::next(it) : radioTable().erase(it);
}

HANDLE openRadio(std::unique_ptr<FrontHandle> entry)
{
    static unsigned long long next = 0;
    forgetClosedRadios();
    // A name that exists already is another program's: skip it.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const unsigned long long number = ++next;
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, radioEventName(number).c_str());
        if (event != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(event);
            continue;
        }
        if (event == nullptr)
            break;
        radioTable()[number] = std::move(entry);
        return event;
    }
    return nullptr;
}
#endif

} // namespace

HANDLE frontOpenHandle(FrontHandle handle)
{
    auto entry = std::make_unique<FrontHandle>(std::move(handle));
#ifdef _WIN32
    if (std::holds_alternative<FrontRadio>(*entry))
        return openRadio(std::move(entry));
#endif
    HANDLE key = entry.get();
    handleTable()[key] = std::move(entry);
    return key;
}

template <typename Kind>
Kind *frontFindHandle(HANDLE handle)
{
#ifdef _WIN32
    if (std::is_same_v<Kind, FrontRadio>) {
        unsigned long long number = 0;
        if (!radioNumber(handle, number))
            return nullptr;
        auto it = radioTable().find(number);
        return it == radioTable().end() ? nullptr : std::get_if<Kind>(it->second.get());
    }
#endif
    auto it = handleTable().find(handle);
    return it == handleTable().end() ? nullptr : std::get_if<Kind>(it->second.get());
}
template FrontRadio *frontFindHandle<FrontRadio>(HANDLE);
template FrontRadioSearch *frontFindHandle<FrontRadioSearch>(HANDLE);
template FrontDeviceSearch *frontFindHandle<FrontDeviceSearch>(HANDLE);

template <typename Kind>
bool frontCloseHandle(HANDLE handle)
{
    if (frontFindHandle<Kind>(handle) == nullptr)
        return false;
    handleTable().erase(handle);
    return true;
}
template bool frontCloseHandle<FrontRadio>(HANDLE);

template <typename Kind>
BOOL frontCloseSearch(HANDLE handle, const char *call)
{
    const auto serialised = frontStart();
    const bool closed = frontCloseHandle<Kind>(handle);
    TraceRecord record(call);
    if (!closed)
        return frontEnd(record.flag("valid", false), ERROR_INVALID_HANDLE, FALSE);
    return frontEnd(record.flag("valid", true), FRONT_LAST_ERROR_KEPT, TRUE);
}
template BOOL frontCloseSearch<FrontRadioSearch>(HANDLE, const char *);
template BOOL frontCloseSearch<FrontDeviceSearch>(HANDLE, const char *);

int btFrontOpenHandleCount()
{
    const auto serialised = frontStart();
    std::size_t count = handleTable().size();
#ifdef _WIN32
    forgetClosedRadios();
    count += radioTable().size();
#endif
    return static_cast<int>(count);
}

#ifndef _WIN32
// On Linux the radios are the only handles there are.
BOOL CloseHandle(HANDLE hObject)
{
    const auto serialised = frontStart();
    const FrontRadio *radio = frontFindHandle<FrontRadio>(hObject);
    TraceRecord record("CloseHandle");
    if (radio == nullptr)
        return frontEnd(record.flag("valid", false), ERROR_INVALID_HANDLE, FALSE);
    record.text("radio", formatBtAddress(radio->info.address));
    frontCloseHandle<FrontRadio>(hObject);
    return frontEnd(record, FRONT_LAST_ERROR_KEPT, TRUE);
}
#endif
