#include "console_line.h"

#include <bt_text.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <streambuf>

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#include <iconv.h>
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

#ifndef BENCHRIG_CONSOLE_UTF8
namespace {

// UTF-8 as GBK bytes, "?" for what GBK lacks.
std::string gbkOf(const std::string &utf8)
{
#ifdef _WIN32
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], units);
    const int bytes = WideCharToMultiByte(CONSOLE_TEXT_CODE_PAGE, 0, wide.data(), units, nullptr, 0, "?", nullptr);
    std::string gbk(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CONSOLE_TEXT_CODE_PAGE, 0, wide.data(), units, &gbk[0], bytes, "?", nullptr);
    return gbk;
#else
    std::string gbk;
    iconv_t converter = iconv_open("GBK", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return utf8;
    char *in = const_cast<char *>(utf8.data());
    std::size_t inLeft = utf8.size();
    char buffer[256];
    while (inLeft > 0) {
        char *out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
        gbk.append(buffer, static_cast<std::size_t>(out - buffer));
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A character that GBK lacks (or a byte that is no UTF-8): "?"
            // and the next character.
            gbk += '?';
            do {
                ++in;
                --inLeft;
            } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
        }
    }
    iconv_close(converter);
    return gbk;
#endif
}

} // namespace
#endif

namespace {

// Held while the status line is written or erased and while a line is
// written after erasing it, so that a status line written by another thread
// never lands between the erasing and the line. Never destroyed: a thread
// may still write while the program exits.
std::mutex &stderrLines()
{
    static std::mutex *lines = new std::mutex;
    return *lines;
}

// How many columns an erasing covers: the terminal's width but its last
// column (what the operator typed ahead on the status line goes too), or
// none where standard error is no terminal.
int erasedColumns()
{
    const int columns = stderrConsoleColumns();
    return columns <= 1 ? 0 : columns - 1;
}

void eraseStatusLineLocked()
{
    const int columns = erasedColumns();
    if (columns == 0)
        return;
    writeStderrText("\r" + std::string(static_cast<std::size_t>(columns), ' ') + "\r");
}

} // namespace

void writeStderrLine(const std::string &line)
{
#ifdef BENCHRIG_CONSOLE_UTF8
    const std::string text = line + "\n";
#else
    const std::string text = gbkOf(line) + "\n";
#endif
    std::lock_guard<std::mutex> lock(stderrLines());
    eraseStatusLineLocked();
    writeStderrText(text);
}

void useConsoleText()
{
    interruptEndsTheLine();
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
    std::lock_guard<std::mutex> lock(stderrLines());
    eraseStatusLineLocked();
}

void showStatusLine(const std::string &text)
{
    std::lock_guard<std::mutex> lock(stderrLines());
    writeStderrText("\r" + text);
}

namespace {

// Whether an interrupt now finds a status line to erase (set while one may
// show), else the cursor after a prompt, which it moves to a new line.
volatile std::sig_atomic_t statusLineShown = 0;

#ifdef _WIN32
BOOL WINAPI onInterrupt(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        if (statusLineShown) {
            eraseStatusLine();
        } else {
            const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
            DWORD written = 0;
            if (isConsole(out))
                WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
        }
    }
    // The system's own handling ends the program.
    return FALSE;
}
#else
// What the handler writes to erase a status line: made before the line
// shows, as a signal handler may only write. The whole width of the
// terminal but its last column, so that what the operator typed ahead
// after the line goes too.
char eraser[2048];
std::size_t eraserSize = 0;
struct sigaction previous;

void onInterrupt(int signal)
{
    // The terminal echoes "^C" just after it sends the signal: a moment's
    // wait lets the echo land first.
    const timespec moment{0, 20 * 1000 * 1000};
    nanosleep(&moment, nullptr);
    ssize_t written = 0;
    if (statusLineShown)
        written = write(STDERR_FILENO, eraser, eraserSize);
    else if (isatty(STDOUT_FILENO) == 1)
        written = write(STDOUT_FILENO, "\n", 1);
    (void)written;
    sigaction(signal, &previous, nullptr);
    raise(signal);
}

// The eraser of a line `columns` wide, as eraseStatusLineLocked writes it.
void prepareEraser(int columns)
{
    const std::size_t spaces = std::min(static_cast<std::size_t>(columns), sizeof eraser - 2);
    eraserSize = 0;
    eraser[eraserSize++] = '\r';
    for (std::size_t i = 0; i < spaces; ++i)
        eraser[eraserSize++] = ' ';
    eraser[eraserSize++] = '\r';
}
#endif

} // namespace

void interruptErasesStatusLine(bool on)
{
#ifndef _WIN32
    if (on)
        prepareEraser(erasedColumns());
#endif
    statusLineShown = on ? 1 : 0;
}

void interruptEndsTheLine()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(onInterrupt, TRUE);
#else
    struct sigaction handler {};
    handler.sa_handler = onInterrupt;
    sigemptyset(&handler.sa_mask);
    if (sigaction(SIGINT, &handler, &previous) != 0)
        return;
    // A program started with interrupts ignored keeps them ignored.
    if (previous.sa_handler == SIG_IGN)
        sigaction(SIGINT, &previous, nullptr);
#endif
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

bool consoleUnprintable(char32_t c)
{
    static const struct {
        char32_t first, last;
    } formats[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
        return true;
    for (const auto &range : formats)
        if (c >= range.first && c <= range.last)
            return true;
    return false;
}

std::string printableText(const std::string &text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t length = 0;
        const bool whole = readUtf8Character(text, i, c, length);
        if (!whole || consoleUnprintable(c)) {
            // Each byte of a broken sequence shows as a "?" of its own.
            shown += '?';
            i += whole ? length : 1;
            continue;
        }
        shown.append(text, i, length);
        i += length;
    }
    return shown;
}
