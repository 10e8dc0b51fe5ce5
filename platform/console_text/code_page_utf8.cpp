// Linux terminal build (BlueZ): console text is UTF-8.
#include "code_page.h"
#include "console_text.h"

void appendConsoleRun(const WCHAR *units, std::size_t count, std::string &out)
{
    out += encodeUtf8(units, count);
}

std::basic_string<WCHAR> decodeConsoleText(const std::string &text)
{
    std::u16string wide;
    decodeUtf8(text, wide);
    return wide;
}
