/*
 * Keeps open handles in one table. A handle's value is the heap address of its own SimHandleInfo,
 * which stays put while the table changes, and a caller's handle is looked up as a key before
 * anything is read through it.
 */
#include "sim_handles.h"

#include <map>
#include <memory>

namespace {

std::map<HANDLE, std::unique_ptr<SimHandleInfo>> &handleTable()
{
    static std::map<HANDLE, std::unique_ptr<SimHandleInfo>> table;
    return table;
}

} // namespace

HANDLE simOpenHandle(const SimHandleInfo &info)
{
    auto entry = std::make_unique<SimHandleInfo>(info);
    HANDLE handle = entry.get();
    handleTable()[handle] = std::move(entry);
    return handle;
}

SimHandleInfo *simFindHandle(HANDLE handle, SimHandleKind kind)
{
    auto it = handleTable().find(handle);
    if (it == handleTable().end() || it->second->kind != kind)
        return nullptr;
    return it->second.get();
}

// Pointers from simFindHandle to this entry are invalid afterwards.
bool simCloseHandle(HANDLE handle, SimHandleKind kind)
{
    if (simFindHandle(handle, kind) == nullptr)
        return false;
    handleTable().erase(handle);
    return true;
}

int simOpenHandleCount()
{
    return static_cast<int>(handleTable().size());
}
