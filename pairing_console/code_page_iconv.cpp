// Linux build: iconv from UTF-16 to GBK, independent of the locales that are
// installed on the machine.
#include "code_page.h"

#include <iconv.h>

struct CodePageState {
    iconv_t converter;
};

namespace {
const iconv_t noConverter = reinterpret_cast<iconv_t>(-1);
}

CodePageState *beginConsoleCodePage()
{
    return new CodePageState{iconv_open("GBK", "UTF-16LE")};
}

void appendConsoleChar(CodePageState *state, WCHAR unit, std::string &out)
{
    if (state->converter == noConverter) {
        out += unit < 0x80 ? static_cast<char>(unit) : '?';
        return;
    }
    char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    char bytes[8];
    char *inPtr = in;
    char *outPtr = bytes;
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof bytes;
    iconv(state->converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(state->converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        out += '?';
    else
        out.append(bytes, static_cast<size_t>(outPtr - bytes));
}

void endConsoleCodePage(CodePageState *state)
{
    if (state->converter != noConverter)
        iconv_close(state->converter);
    delete state;
}
