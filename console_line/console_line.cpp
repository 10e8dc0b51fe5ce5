#include "console_line.h"

#include <algorithm>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

const int WIDEST_STATUS_LINE = 40;

} // namespace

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
    std::fputs(("\r" + std::string(static_cast<std::size_t>(columns), ' ') + "\r").c_str(), stderr);
    std::fflush(stderr);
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
