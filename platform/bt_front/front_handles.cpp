#include "front_handles.h"

#include <bt_text.h>
#include <call_trace.h>

#include <map>
#include <memory>

namespace {

std::map<HANDLE, std::unique_ptr<FrontHandle>> &handleTable()
{
    static std::map<HANDLE, std::unique_ptr<FrontHandle>> table;
    return table;
}

#ifdef _WIN32
// A radio handle that the program has closed with the system's CloseHandle
// is no longer valid; its entry goes then, and Windows may reuse the value.
bool stillOpen(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}
#endif

} // namespace

std::unique_lock<std::recursive_mutex> frontStart()
{
    static std::recursive_mutex calls;
    std::unique_lock<std::recursive_mutex> lock(calls);
    static const bool started = [] {
        btBackendStart();
        return true;
    }();
    (void)started;
    return lock;
}

HANDLE frontOpenHandle(FrontHandle handle)
{
    auto entry = std::make_unique<FrontHandle>(std::move(handle));
    HANDLE key = entry.get();
#ifdef _WIN32
    if (entry->kind == FrontHandleKind::Radio) {
        HANDLE kernelHandle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (kernelHandle != nullptr)
            key = kernelHandle;
    }
#endif
    handleTable()[key] = std::move(entry);
    return key;
}

FrontHandle *frontFindHandle(HANDLE handle, FrontHandleKind kind)
{
    auto it = handleTable().find(handle);
    if (it == handleTable().end())
        return nullptr;
#ifdef _WIN32
    if (it->second->kind == FrontHandleKind::Radio && !stillOpen(handle)) {
        handleTable().erase(it);
        return nullptr;
    }
#endif
    return it->second->kind == kind ? it->second.get() : nullptr;
}

bool frontCloseHandle(HANDLE handle, FrontHandleKind kind)
{
    if (frontFindHandle(handle, kind) == nullptr)
        return false;
    handleTable().erase(handle);
    return true;
}

BOOL frontCloseSearch(HANDLE handle, FrontHandleKind kind, const char *call)
{
    const auto serialised = frontStart();
    const bool closed = frontCloseHandle(handle, kind);
    TraceRecord(call).flag("valid", closed).write();
    if (!closed)
        SetLastError(ERROR_INVALID_HANDLE);
    return closed ? TRUE : FALSE;
}

int btFrontOpenHandleCount()
{
    const auto serialised = frontStart();
#ifdef _WIN32
    for (auto it = handleTable().begin(); it != handleTable().end();)
        it = it->second->kind == FrontHandleKind::Radio && !stillOpen(it->first) ? handleTable().erase(it)
                                                                                : std::next(it);
#endif
    return static_cast<int>(handleTable().size());
}

#ifndef _WIN32
// On Linux the radios are the only handles there are.
BOOL CloseHandle(HANDLE hObject)
{
    const auto serialised = frontStart();
    FrontHandle *radio = frontFindHandle(hObject, FrontHandleKind::Radio);
    if (radio == nullptr) {
        TraceRecord("CloseHandle").flag("valid", false).write();
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    TraceRecord("CloseHandle").text("radio", btAddressText(radio->radioInfo.address)).write();
    frontCloseHandle(hObject, FrontHandleKind::Radio);
    return TRUE;
}
#endif
