#include "device_text.h"

#include "code_page.h"

#include <iomanip>
#include <sstream>

std::string formatBtAddress(BLUETOOTH_ADDRESS address)
{
    std::ostringstream oss;
    oss << std::hex << std::setfill('0') << std::uppercase;
    for (int i = 5; i >= 0; --i) {
        oss << std::setw(2) << static_cast<int>(address.rgBytes[i]);
        if (i != 0)
            oss << ":";
    }
    return oss.str();
}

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
    for (std::size_t i = 0; i < n; ++i) {
        const WCHAR c = text[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A character beyond the BMP (a surrogate pair) has no GBK form.
            if (c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                ++i;
            result += '?';
        } else {
            appendConsoleChar(codePage, c, result);
        }
    }
    endConsoleCodePage(codePage);
    return result;
}
