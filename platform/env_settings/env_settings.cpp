#include "env_settings.h"

#include <console_text.h>
#include <program_line.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

void settingsError(const std::string &what)
{
    writeProgramLine(what);
    std::exit(2);
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// [-] digits [. digits]: no exponent, no hexadecimal, no "inf" or "nan".
bool isPlainDecimal(const char *text, bool whole)
{
    const char *at = text;
    if (*at == '-')
        ++at;
    if (!isDigit(*at))
        return false;
    while (isDigit(*at))
        ++at;
    if (*at == '.' && !whole) {
        ++at;
        if (!isDigit(*at))
            return false;
        while (isDigit(*at))
            ++at;
    }
    return *at == '\0';
}

// Where the plain decimal `text` lies against the whole number `bound` (0
// or more, as every setting's bounds are), on the exact decimal (a double
// would round 1000.00000000000001 to 1000): -1 below, 0 equal, 1 above.
int compareDecimal(const char *text, long long bound)
{
    const bool negative = *text == '-';
    const char *at = negative ? text + 1 : text;
    while (*at == '0' && isDigit(at[1]))
        ++at;
    const char *point = at;
    while (isDigit(*point))
        ++point;
    bool fraction = false;
    for (const char *f = *point == '.' ? point + 1 : point; isDigit(*f); ++f)
        fraction = fraction || *f != '0';
    const std::string whole(at, point);
    const bool zero = whole == "0" && !fraction;
    if (negative && !zero)
        return -1;
    const std::string limit = std::to_string(bound);
    if (whole.size() != limit.size())
        return whole.size() < limit.size() ? -1 : 1;
    if (whole != limit)
        return whole < limit ? -1 : 1;
    return fraction ? 1 : 0;
}

} // namespace

#ifndef _WIN32
namespace {

// The argument count that glibc hands the functions that run before main,
// to those of the program and of each library it loads alike: this file is
// built into each of them (the simulated stage's libaxisdrive.so too), and
// each copy notes its own before its object's checks run.
int argumentCount = -1;

__attribute__((constructor(101))) void noteArguments(int argc, char **, char **)
{
    argumentCount = argc;
}

// True when the program was started with arguments: the checks are then
// left to the first call of a platform layer, so that the program answers
// --help and --version (or refuses the arguments) first, whatever the
// settings hold.
bool startedWithArguments()
{
    return argumentCount > 1;
}

} // namespace
#endif

const char *settingName(Setting setting)
{
    static const char *const names[] = {
#define BENCHRIG_SETTING(setting, kind, bounds, reader) #setting,
#include "settings_table.h"
#undef BENCHRIG_SETTING
    };
    return names[static_cast<int>(setting)];
}

const char *settingText(Setting setting)
{
    return systemVariableText(settingName(setting));
}

const char *systemVariableText(const char *name)
{
    const char *text = std::getenv(name);
    return text != nullptr && *text != '\0' ? text : nullptr;
}

double decimalSetting(Setting setting, double min, double max, double fallback, bool whole, const char *expected)
{
    const char *name = settingName(setting);
    const char *text = settingText(setting);
    if (text == nullptr)
        return fallback;
    // The bounds are whole numbers, checked on the decimal as written.
    const bool within = isPlainDecimal(text, whole) && compareDecimal(text, static_cast<long long>(min)) >= 0
                        && compareDecimal(text, static_cast<long long>(max)) <= 0;
    const double value = within ? std::strtod(text, nullptr) : NAN;
    if (!within)
        settingsError(std::string("设置 ") + name + " 的值“" + printableText(text) + "”不可用：" + joinWords("应为", expected));
    return value;
}

namespace {

std::vector<void (*)()> &layerChecks()
{
    static std::vector<void (*)()> checks;
    return checks;
}

#ifndef _WIN32
// After every SettingsCheck has registered (they are made with priority
// 1000).
__attribute__((constructor(2000))) void checkSettingsAtStart()
{
    if (!startedWithArguments())
        checkSharedSettings();
}
#endif

} // namespace

SettingsCheck::SettingsCheck(void (*check)())
{
    layerChecks().push_back(check);
}

void checkSharedSettings()
{
    // Once; a layer's check may itself reach a call that checks.
    static bool checking = false;
    if (checking)
        return;
    checking = true;
    for (void (*check)() : layerChecks())
        check();
}
