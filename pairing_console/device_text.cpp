#include "device_text.h"

#include "code_page.h"

#include <bt_text.h>
#include <console_line.h>

std::string wideToConsole(const WCHAR *text, std::size_t maxChars)
{
    std::size_t n = 0;
    while (n < maxChars && text[n] != 0)
        ++n;

    // GBK needs at most two bytes for a character and "?" takes one, so the
    // text never outgrows 2 x n + 1 bytes.
    std::string result;
    result.reserve(2 * n + 1);
    CodePageState *codePage = beginConsoleCodePage();
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const WCHAR c = text[i];
        const bool control = consoleUnprintable(c);
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        if (!control && !surrogate)
            continue;
        // A control, format or noncharacter (the name comes from the air
        // and must not drive the terminal, forge lines or reorder them) or
        // a character beyond the BMP (a surrogate pair, which has no GBK
        // form) shows as "?".
        appendConsoleRun(codePage, text + runStart, i - runStart, result);
        if (surrogate && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        result += '?';
        runStart = i + 1;
    }
    appendConsoleRun(codePage, text + runStart, n - runStart, result);
    endConsoleCodePage(codePage);
    return result;
}
