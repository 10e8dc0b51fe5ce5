// What the contract of the nine Bluetooth calls is checked with: each check
// counted, each one that did not hold printed on a line of its own, and the
// calls that most checks are made through.
#pragma once

#include <platform_bluetooth.h>

#include <set>
#include <string>
#include <vector>

// The texts name the calls, the fields and the codes as Windows does
// (engineers search for them), and say the rest in Chinese.
void check(bool held, const std::string &what);
// A code that must be `expected`: a difference names both codes.
void checkCode(DWORD got, DWORD expected, const std::string &what);
// A call that must fail (`failed`, what it returned) and leave `expected` as
// the last error: two checks.
void checkFailure(bool failed, DWORD expected, const std::string &what);
// A line that is no check (a group of checks left out, and why).
void note(const std::string &what);
// One line on standard output, whole among the threads' lines.
void say(const std::string &line);
int checksMade();
int checksFailed();
// What each check that did not hold checked, in order.
std::vector<std::string> failedChecks();
// A mode that runs in rounds counts each round that ended.
void roundDone();
int roundsDone();

// The last error that a call leaves before a search: a call that clears it
// is seen to.
const DWORD UNCHANGED_LAST_ERROR = 0xDEADBEEF;

BLUETOOTH_ADDRESS addressOf(const char *text);
bool isZero(const SYSTEMTIME &time);
BLUETOOTH_DEVICE_INFO deviceRecord();
BLUETOOTH_RADIO_INFO radioRecord();
BLUETOOTH_DEVICE_SEARCH_PARAMS searchParams(HANDLE radio, bool inquiry);

// Every radio, opened, in the stack's order (checking the radio search).
std::vector<HANDLE> openRadios();
void closeRadios(const std::vector<HANDLE> &radios);
// The devices a search reports, with their records (checking the search).
std::vector<BLUETOOTH_DEVICE_INFO> search(BLUETOOTH_DEVICE_SEARCH_PARAMS btsp, const std::string &what);
std::set<std::string> addresses(const std::vector<BLUETOOTH_DEVICE_INFO> &devices);
std::string listed(const std::set<std::string> &found);
const BLUETOOTH_DEVICE_INFO *deviceWith(const std::vector<BLUETOOTH_DEVICE_INFO> &devices, const char *address);
// Whether a name field ends in a NUL inside it.
bool terminatedName(const WCHAR (&field)[BLUETOOTH_MAX_NAME_SIZE]);
