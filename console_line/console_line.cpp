#include "console_line.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <streambuf>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

const int WIDEST_STATUS_LINE = 40;

#ifdef _WIN32
const UINT CONSOLE_TEXT_CODE_PAGE = 936;

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != FALSE;
}

// How many bytes of `text` end on a whole GBK character: a lead byte at the
// end waits for its second byte.
std::size_t wholeCharacters(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t width = c >= 0x81 && c <= 0xFE ? 2 : 1;
        if (i + width > text.size())
            break;
        i += width;
    }
    return i;
}

void writeConsole(HANDLE handle, const char *text, std::size_t size)
{
    if (size == 0)
        return;
    const int units = MultiByteToWideChar(CONSOLE_TEXT_CODE_PAGE, 0, text, static_cast<int>(size), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CONSOLE_TEXT_CODE_PAGE, 0, text, static_cast<int>(size), &wide[0], units);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

// A stream buffer that hands GBK text to a console as UTF-16 at every flush
// (and when it has gathered much), never splitting a character.
class ConsoleTextBuffer : public std::streambuf {
public:
    explicit ConsoleTextBuffer(HANDLE handle) : handle_(handle) {}

protected:
    int overflow(int c) override
    {
        if (c != traits_type::eof()) {
            pending_.push_back(static_cast<char>(c));
            if (pending_.size() >= 4096)
                send();
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char *text, std::streamsize count) override
    {
        pending_.append(text, static_cast<std::size_t>(count));
        if (pending_.size() >= 4096)
            send();
        return count;
    }
    int sync() override
    {
        send();
        return 0;
    }

private:
    void send()
    {
        const std::size_t whole = wholeCharacters(pending_);
        writeConsole(handle_, pending_.data(), whole);
        pending_.erase(0, whole);
    }

    HANDLE handle_;
    std::string pending_;
};
#endif

} // namespace

void writeStderrText(const std::string &text)
{
#ifdef _WIN32
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (isConsole(handle)) {
        std::fflush(stderr);
        writeConsole(handle, text.data(), text.size());
        return;
    }
#endif
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void useConsoleText()
{
#ifdef _WIN32
    // Never destroyed: the streams are flushed through them at exit.
    if (isConsole(GetStdHandle(STD_OUTPUT_HANDLE)))
        std::cout.rdbuf(new ConsoleTextBuffer(GetStdHandle(STD_OUTPUT_HANDLE)));
    if (isConsole(GetStdHandle(STD_ERROR_HANDLE)))
        std::cerr.rdbuf(new ConsoleTextBuffer(GetStdHandle(STD_ERROR_HANDLE)));
#endif
}

int stderrConsoleColumns()
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
#else
    if (isatty(STDERR_FILENO) != 1)
        return 0;
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return 80; // a terminal that does not say: the common width
    return size.ws_col;
#endif
}

int statusLineColumns()
{
    const int columns = stderrConsoleColumns();
    return columns <= 1 ? 0 : std::min(columns - 1, WIDEST_STATUS_LINE);
}

void eraseStatusLine()
{
    const int columns = statusLineColumns();
    if (columns == 0)
        return;
    writeStderrText("\r" + std::string(static_cast<std::size_t>(columns), ' ') + "\r");
}

int displayColumns(const std::string &text, bool gbk)
{
    int columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++columns;
        } else if (gbk) {
            columns += 2; // a two-byte character
            ++i;
        } else if (c >= 0xC0) {
            // A lead byte: two columns for the CJK ranges and "…" (three-byte
            // sequences from U+2000 on), one for the rest.
            columns += (c >= 0xE2 && c < 0xF0) ? 2 : 1;
        }
    }
    return columns;
}
