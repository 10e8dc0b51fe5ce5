#!/bin/sh
# The package's strip of the Windows binaries: mingw-w64's strip, which
# writes the time into the PE header unless SOURCE_DATE_EPOCH says which;
# 0, as the build links them (--no-insert-timestamp), so that the zip holds
# the same bytes whenever and wherever it is made.
SOURCE_DATE_EPOCH=0 exec x86_64-w64-mingw32-strip "$@"
