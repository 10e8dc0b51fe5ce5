#include "call_trace.h"

#include <console_text.h>

#include "env_settings.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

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
        // OPEN_ALWAYS creates a missing file and keeps the records of an existing one. The share
        // flags let other processes read, append to or delete it meanwhile.
        handle = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    }
    bool write(const std::string &record)
    {
        DWORD written = 0;
        return WriteFile(handle, record.data(), static_cast<DWORD>(record.size()), &written, nullptr)
               && written == record.size();
    }
    // The system's words for the last error, and its number.
    static std::string lastError()
    {
        const DWORD error = GetLastError();
        char words[512] = {};
        DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), words, sizeof words, nullptr);
        if (length == 0)
            length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                    words, sizeof words, nullptr);
        // Strips the sentence ending so that the number can follow: "Access is denied." with a
        // line break and error 5 becomes "Access is denied (5)".
        while (length > 0 && (words[length - 1] == '\r' || words[length - 1] == '\n' || words[length - 1] == ' '
                              || words[length - 1] == '.'))
            --length;
        std::string text(words, length);
        return (text.empty() ? std::string("error") : text) + " (" + std::to_string(error) + ")";
    }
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
    bool write(const std::string &record)
    {
        // EINTR means that nothing was written, so repeating the call cannot duplicate a record.
        ssize_t written;
        do
            written = ::write(fd, record.data(), record.size());
        while (written < 0 && errno == EINTR);
        if (written < 0)
            return false;
        // A short write does not set errno, so it gets a value here for lastError to put into
        // words.
        if (static_cast<std::size_t>(written) != record.size()) {
            errno = ENOSPC; // a record cut short: the file is full
            return false;
        }
        return true;
    }
    static std::string lastError() { return std::strerror(errno); }
};
#endif

const char *tracePath()
{
    return settingText(Setting::SIM_TRACE);
}

TraceFile *traceFile()
{
    // The first call decides for the whole process: its result, null included, is kept, and later
    // changes to SIM_TRACE have no effect. The file is not closed here, so records can be written
    // until the process ends.
    static TraceFile *const file = []() -> TraceFile * {
        const char *path = tracePath();
        if (path == nullptr)
            return nullptr;
        static TraceFile opened;
        if (!opened.open(path))
            settingsError(std::string("设置 SIM_TRACE 指定的“") + printableText(path)
                          + "”无法以追加方式打开（cannot be opened for appending）：" + TraceFile::lastError());
        return &opened;
    }();
    return file;
}

void appendString(std::string &out, const std::string &value)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(value.data());
    for (std::size_t i = 0; i < value.size();) {
        const unsigned char c = bytes[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else if (c >= 0x80) {
            char32_t cp = 0;
            std::size_t length = 0;
            if (!readUtf8Character(value, i, cp, length)) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else if (cp == 0x85 || cp == 0x2028 || cp == 0x2029) {
                // Line ends to some readers: a record stays one line for all.
                out += cp == 0x85 ? "\\u0085" : cp == 0x2028 ? "\\u2028" : "\\u2029";
                i += length;
            } else {
                out.append(value, i, length);
                i += length;
            }
            continue;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
}

} // namespace

bool traceEnabled()
{
    return traceFile() != nullptr;
}

TraceRecord::TraceRecord(const char *call)
{
    // The object stays open until write(). As "call" is its first member, key() can put a comma
    // before each later name.
    json_ = "{\"call\":";
    appendString(json_, call);
}

void TraceRecord::key(const char *name)
{
    json_ += ',';
    appendString(json_, name);
    json_ += ':';
}

void TraceRecord::appendReal(double value)
{
    if (!std::isfinite(value)) {
        json_ += "null";
        return;
    }
    // The shortest text that reads back as the same double.
    char text[40];
    const char *const end = std::to_chars(text, text + sizeof text, value).ptr;
    const std::string_view shortest(text, static_cast<std::size_t>(end - text));
    json_ += shortest;
    if (shortest.find_first_of(".e") == std::string_view::npos)
        json_ += ".0";
}

TraceRecord &TraceRecord::text(const char *name, const std::string &value)
{
    key(name);
    appendString(json_, value);
    return *this;
}

TraceRecord &TraceRecord::integer(const char *name, long long value)
{
    key(name);
    json_ += std::to_string(value);
    return *this;
}

TraceRecord &TraceRecord::real(const char *name, double value)
{
    key(name);
    appendReal(value);
    return *this;
}

TraceRecord &TraceRecord::reals(const char *name, const float *values, std::size_t count)
{
    key(name);
    json_ += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            json_ += ',';
        // The float is widened to double first, so 0.1f is written as 0.10000000149011612.
        appendReal(values[i]);
    }
    json_ += ']';
    return *this;
}

TraceRecord &TraceRecord::flag(const char *name, bool value)
{
    key(name);
    json_ += value ? "true" : "false";
    return *this;
}

TraceRecord &TraceRecord::null(const char *name)
{
    key(name);
    json_ += "null";
    return *this;
}

void TraceRecord::write() const
{
    // The brace is added to a copy, so the record itself stays open and unchanged. Brace and
    // newline go out in the same write as the rest, which keeps lines from several processes
    // apart.
    TraceFile *file = traceFile();
    if (file != nullptr && !file->write(json_ + "}\n"))
        settingsError(std::string("设置 SIM_TRACE 指定的“") + printableText(tracePath())
                      + "”写不进记录（a record could not be written）：" + TraceFile::lastError());
}

namespace {

// SIM_TRACE is checked with the other settings: its file is opened.
BENCHRIG_SETTINGS_CHECK(traceCheck, [] { traceEnabled(); });

} // namespace
