// Linux terminal build (BlueZ): console text is UTF-8.
#include "code_page.h"

#include <bt_text.h>

// Empty because nothing is kept between begin and end: the pointer is null and the other calls
// ignore it.
struct CodePageState {
};

CodePageState *beginConsoleCodePage()
{
    return nullptr;
}

void appendConsoleRun(CodePageState *, const WCHAR *units, std::size_t count, std::string &out)
{
    out += encodeUtf8(units, count);
}

void endConsoleCodePage(CodePageState *)
{
}

std::basic_string<WCHAR> decodeConsoleText(const std::string &text)
{
    std::u16string wide;
    decodeUtf8(text, wide);
    // Compiles only where WCHAR is char16_t, the unit of std::u16string.
    return wide;
}
