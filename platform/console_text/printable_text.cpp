// What of a text may reach a terminal, and how wide it shows.
#include "console_text.h"

int displayColumns(const std::string &text, bool gbk)
{
    int columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++columns;
        } else if (gbk) {
            if (gbkLeadByte(c)) {
                columns += 2; // a two-byte character
                ++i;
            } else {
                ++columns; // the euro sign, or a byte that starts nothing
            }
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
    // Most text is printable ASCII, Latin-1 below the soft hyphen, or of the
    // ranges from U+2070 to the noncharacters (CJK among them), where no
    // format character lies.
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0xAD) || (c >= 0x2070 && c < 0xFDD0))
        return false;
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

int consoleColumns(const std::string &consoleText)
{
#ifdef BENCHRIG_CONSOLE_UTF8
    return displayColumns(consoleText, false);
#else
    return displayColumns(consoleText, true);
#endif
}
