// Windows build: the kernel interface comes from the system headers.
#pragma once

#include <windows.h>
