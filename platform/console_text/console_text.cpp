// UTF-8 and UTF-16 text as console text.
#include "console_text.h"

#include "code_page.h"

namespace {

bool isSurrogate(WCHAR c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// Appends `units` as console text; a character beyond the BMP (a surrogate
// pair, which GBK has no form of) and, where `printable`, an unprintable
// character, are "?".
void appendConsoleText(const WCHAR *units, std::size_t n, bool printable, std::string &out)
{
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const WCHAR c = units[i];
        const bool surrogate = isSurrogate(c);
        if (!surrogate && !(printable && consoleUnprintable(c)))
            continue;
        appendConsoleRun(units + runStart, i - runStart, out);
        if (surrogate && c <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            ++i;
        out += '?';
        runStart = i + 1;
    }
    appendConsoleRun(units + runStart, n - runStart, out);
}

} // namespace

std::string consoleTextOf(const std::string &utf8)
{
#ifdef BENCHRIG_CONSOLE_UTF8
    return utf8;
#else
    std::u16string wide;
    decodeUtf8(utf8, wide);
    std::string text;
    text.reserve(2 * wide.size());
    appendConsoleText(reinterpret_cast<const WCHAR *>(wide.data()), wide.size(), false, text);
    return text;
#endif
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
    // A name comes from the air: none of it may drive the terminal, forge
    // lines or reorder them.
    appendConsoleText(text, n, true, result);
    return result;
}
