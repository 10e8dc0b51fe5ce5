#include "console_line.h"
#include "typed_ahead.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <streambuf>

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

const int WIDEST_STATUS_LINE = 40;

#ifdef _WIN32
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
        const std::size_t width = gbkLeadByte(c) ? 2 : 1;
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
    const std::basic_string<WCHAR> wide = decodeConsoleText(std::string(text, size));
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
#ifdef _WIN32
    const char *const toTheEnd = "";
#else
    // A terminal of Linux also clears the last column, where a line that a
    // narrowing cut may have left a character.
    const char *const toTheEnd = "\x1b[K";
#endif
    writeStderrText("\r" + std::string(static_cast<std::size_t>(columns), ' ') + toTheEnd + "\r");
}

} // namespace

void writeStderrLine(const std::string &line)
{
    const std::string text = consoleTextOf(line) + "\n";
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
#else
    readTerminalInputThroughKeptKeys();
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
    // Over a clean line: a terminal narrowed since the last one cut it, and
    // a shorter one would leave its end standing.
    eraseStatusLineLocked();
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
    restoreTerminalOnSignal();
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
