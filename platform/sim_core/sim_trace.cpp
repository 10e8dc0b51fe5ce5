/*
 * Appends one line of JSON to the file named by SIM_TRACE for each simTrace call, through a
 * Windows or a POSIX TraceFile with the same methods. simTracing and simTrace both go through
 * traceFile, which opens the file on its first call and then keeps returning the same pointer,
 * null when tracing is off.
 */
#include "sim_trace.h"

#include "sim_settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// A handle opened with append access only: Windows puts every write at the
// end of the file as one piece.
struct TraceFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool open(const char *path)
    {
        handle = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    }
    void write(const std::string &record)
    {
        DWORD written = 0;
        WriteFile(handle, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    }
    static std::string lastError() { return "error " + std::to_string(GetLastError()); }
};
#else
// O_APPEND: each write() lands whole at the end of the file, whatever other
// processes append meanwhile.
struct TraceFile {
    int fd = -1;
    bool open(const char *path)
    {
        fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        return fd >= 0;
    }
    void write(const std::string &record)
    {
        ssize_t written;
        // A signal that arrives before any byte is written fails the call with EINTR, so sending
        // the whole record again duplicates nothing.
        do
            written = ::write(fd, record.data(), record.size());
        while (written < 0 && errno == EINTR);
    }
    static std::string lastError() { return std::strerror(errno); }
};
#endif

TraceFile *traceFile()
{
    // Runs once, even if several threads arrive together. A null result is kept too, so setting
    // SIM_TRACE later has no effect.
    static TraceFile *const file = []() -> TraceFile * {
        const char *path = std::getenv("SIM_TRACE");
        if (path == nullptr || *path == '\0')
            return nullptr;
        static TraceFile opened;
        if (!opened.open(path))
            simConfigError(std::string("SIM_TRACE names \"") + path
                           + "\", which cannot be opened for appending: " + TraceFile::lastError());
        return &opened;
    }();
    return file;
}

} // namespace

bool simTracing()
{
    return traceFile() != nullptr;
}

void simTrace(const nlohmann::ordered_json &entry)
{
    TraceFile *file = traceFile();
    if (file == nullptr)
        return;
    // Indent -1 keeps the object on one line, and replace substitutes invalid UTF-8 where the
    // default handler would throw. The newline is joined on first so that it goes out in the same
    // write.
    file->write(entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}
