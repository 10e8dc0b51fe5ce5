// Windows: the whole process switches to the C runtime's "chs" locale (code
// page 936) for one conversion and gets its own locale back afterwards.
//
// Runtimes differ in what wcstombs does with a character that the code page
// cannot represent (some stop converting there), so each character is
// converted on its own.
#include "code_page.h"

#include <clocale>
#include <cstdlib>

namespace {
const UINT CONSOLE_CODE_PAGE = 936;
}

struct CodePageState {
    std::string curLocale;
};

CodePageState *beginConsoleCodePage()
{
    const char *saved = setlocale(LC_ALL, nullptr);
    CodePageState *state = new CodePageState{saved ? saved : "C"};
    setlocale(LC_ALL, "chs");
    return state;
}

void appendConsoleRun(CodePageState *, const WCHAR *units, std::size_t count, std::string &out)
{
    for (std::size_t i = 0; i < count; ++i) {
        const wchar_t one[2] = {units[i], L'\0'};
        char bytes[8] = {};
        const std::size_t written = wcstombs(bytes, one, sizeof bytes - 1);
        if (written == static_cast<std::size_t>(-1) || written == 0)
            out += '?';
        else
            out.append(bytes, written);
    }
}

void endConsoleCodePage(CodePageState *state)
{
    setlocale(LC_ALL, state->curLocale.c_str());
    delete state;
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
