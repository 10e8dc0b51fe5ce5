// The console's status line on standard error: a line that a program
// rewrites in place ("\r" and the new text), never wider than the console,
// so that it never wraps and leaves a copy behind.
#pragma once

#include <string>

// How many columns the console behind standard error has; 0 when standard
// error is no console (a pipe or a file).
int stderrConsoleColumns();

// The widest status line that never wraps on this console: one column less
// than it has, at most 40.
int statusLineColumns();

// Erases a status line that may be showing and returns to the line's start;
// nothing when standard error is no console. Every other line written to
// standard error starts with this.
void eraseStatusLine();

// How many columns `text` (UTF-8, or GBK on a Windows console) takes: two for
// a character of the CJK ranges and for "…", one for the rest.
int displayColumns(const std::string &text, bool gbk);

// Writes `text` (console text: GBK on Windows) to standard error: on a
// Windows console as UTF-16 (WriteConsoleW), so that it reads right
// whatever the console's code page; elsewhere, and into a file or a pipe,
// as the bytes it is.
void writeStderrText(const std::string &text);

// On Windows, when standard output or standard error is a console, has
// std::cout and std::cerr write their GBK text to it as UTF-16, so that it
// reads right whatever the console's code page (a file or a pipe keeps
// getting the GBK bytes). Elsewhere it does nothing. Called once, before
// the first output.
void useConsoleText();
