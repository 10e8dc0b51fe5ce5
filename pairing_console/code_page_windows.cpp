// Windows: the whole process switches to the C runtime's "chs" locale (code
// page 936) for one conversion and gets its own locale back afterwards.
//
// Runtimes differ in what wcstombs does with a character that the code page
// cannot represent (some stop converting there), so each character is
// converted on its own.
#include "code_page.h"

#include <clocale>
#include <cstdlib>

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

void appendConsoleChar(CodePageState *, WCHAR unit, std::string &out)
{
    const wchar_t one[2] = {unit, L'\0'};
    char bytes[8] = {};
    const std::size_t written = wcstombs(bytes, one, sizeof bytes - 1);
    if (written == static_cast<std::size_t>(-1) || written == 0)
        out += '?';
    else
        out.append(bytes, written);
}

void endConsoleCodePage(CodePageState *state)
{
    setlocale(LC_ALL, state->curLocale.c_str());
    delete state;
}
