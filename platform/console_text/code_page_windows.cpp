// Windows: code page 936 through the system's own conversions, which touch
// no locale of the process.
#include "code_page.h"
#include "console_text.h"

#include <windows.h>

namespace {
const UINT CONSOLE_CODE_PAGE = 936;
}

void appendConsoleRun(const WCHAR *units, std::size_t count, std::string &out)
{
    if (count == 0)
        return;
    const int length = static_cast<int>(count);
    // No "best fit": a character that the code page lacks is "?", never a
    // look-alike.
    const int bytes =
        WideCharToMultiByte(CONSOLE_CODE_PAGE, WC_NO_BEST_FIT_CHARS, units, length, nullptr, 0, "?", nullptr);
    if (bytes <= 0) {
        out.append(count, '?');
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CONSOLE_CODE_PAGE, WC_NO_BEST_FIT_CHARS, units, length, &out[start], bytes, "?", nullptr);
}

std::basic_string<WCHAR> decodeConsoleText(const std::string &text)
{
    if (text.empty())
        return std::basic_string<WCHAR>();
    const int length = static_cast<int>(text.size());
    const int count = MultiByteToWideChar(CONSOLE_CODE_PAGE, 0, text.data(), length, nullptr, 0);
    std::basic_string<WCHAR> wide(static_cast<std::size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0)
        MultiByteToWideChar(CONSOLE_CODE_PAGE, 0, text.data(), length, &wide[0], count);
    return wide;
}
