// Settings read from the environment by the platform layers of this project
// (the simulated platform, the simulated libraries and the BlueZ backend).
//
// A setting that cannot be used as given ends the process with exit code 2
// after one line on standard error: a run never goes on with something other
// than what was asked.
#pragma once

#include <string>

// The settings of settings_table.h, by their names: a name that the table
// does not list is no setting, and does not build.
enum class Setting {
#define BENCHRIG_SETTING(setting, kind, bounds, reader) setting,
#include "settings_table.h"
#undef BENCHRIG_SETTING
};
// Its name in the environment.
const char *settingName(Setting setting);

// The text of `setting`, or null when it is unset or empty.
const char *settingText(Setting setting);
// The same of an environment variable that the system defines (PATH), not
// this project: with settingText, the one place where the environment is
// read.
const char *systemVariableText(const char *name);

// Ends the process with exit code 2 after one line on standard error, which
// the program's name begins ("btpair: SIM_TIME_SCALE must be ...").
[[noreturn]] void settingsError(const std::string &what);

// How settings are checked, the one way for every layer: each platform
// layer registers the function that checks its settings (and ends the
// process on a bad one) with BENCHRIG_SETTINGS_CHECK(name, function). The
// checks run once, all of them: on Linux before main (unless the program
// was started with arguments, which it answers first), and in every build
// at the first call of any layer that calls checkSharedSettings() (a
// Windows DLL has no clean way to end a program while it loads). A setting
// is named by the table (settings_table.h): a name that it does not list
// does not build.
//
// Before main, in the order of the functions that run before it (of the
// program and of each library it loads): the argument count is noted
// (priority 101), the checks register (1000), then they run (2000).
struct SettingsCheck {
    explicit SettingsCheck(void (*check)());
};
#define BENCHRIG_SETTINGS_CHECK(name, function) \
    __attribute__((init_priority(1000))) const SettingsCheck name(function)
void checkSharedSettings();

// The number in environment variable `name`, or `fallback` when it is unset
// or empty. Only plain decimal text is taken ("12", "0.25", "-3"; a whole
// number when `whole`), from `min` to `max` (whole numbers, compared with
// the exact decimal as written); anything else ends the process with a
// line that names `name`, the value and `expected`.
double decimalSetting(Setting setting, double min, double max, double fallback, bool whole, const char *expected);
