#include "device_text.h"

#include "code_page.h"

#include <bt_text.h>

std::string formatBtAddress(BLUETOOTH_ADDRESS address)
{
    return btAddressText(address);
}

namespace {

// Unicode's format characters (general category Cf) of the BMP, and its
// line and paragraph separators: invisible, they can reorder or break what
// the terminal shows (a right-to-left override reverses the address printed
// after the name).
bool isFormatCharacter(WCHAR c)
{
    static const struct {
        WCHAR first, last;
    } ranges[] = {
        {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
        {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x2028, 0x202E},
        {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
    };
    for (const auto &range : ranges)
        if (c >= range.first && c <= range.last)
            return true;
    return false;
}

} // namespace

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
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || isFormatCharacter(c);
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        if (!control && !surrogate)
            continue;
        // A control or format character (the name comes from the air and
        // must not drive the terminal, forge lines or reorder them) or a
        // character beyond the BMP
        // (a surrogate pair, which has no GBK form) shows as "?".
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

std::basic_string<WCHAR> consoleToWide(const std::string &text)
{
    return decodeConsoleText(text);
}
