// The console's status line on standard error: a line that a program
// rewrites in place ("\r" and the new text), never wider than the console,
// so that it never wraps and leaves a copy behind.
#pragma once

#include <string>

// The texts it writes are made by console_text.h.
#include <console_text.h>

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

// Shows `text` (console text, at most statusLineColumns() wide) as the
// status line, over the one showing. Safe from any thread: it never lands
// between writeStderrLine's erasing and its line.
void showStatusLine(const std::string &text);

// While `on`, an interrupt (Ctrl+C) erases a status line before the
// program ends as the system ends it (the exit code stays the system's);
// with `on` false, Ctrl+C ends the line instead (see useConsoleText). Only
// while a status line shows, so that Ctrl+C elsewhere never erases what
// the operator typed.
void interruptErasesStatusLine(bool on);
// From now on, an interrupt (Ctrl+C) that finds no status line moves a
// terminal's (or console's) cursor to a new line before the program ends
// as the system ends it, so that the shell's prompt never runs on after a
// prompt of the program's. A program started with interrupts ignored keeps
// them ignored. useConsoleText() calls it.
void interruptEndsTheLine();

// Writes `text` (console text: GBK on Windows) to standard error: on a
// Windows console as UTF-16 (WriteConsoleW), so that it reads right
// whatever the console's code page; elsewhere, and into a file or a pipe,
// as the bytes it is.
void writeStderrText(const std::string &text);

// Writes `line` (UTF-8) and a line end to standard error, after erasing a
// status line: as the console text of this build (GBK, or UTF-8 in a build
// for Linux terminals; "?" for a character that GBK lacks), and on a
// Windows console as UTF-16. The lines that the platform layers write of
// their own (settings errors, the simulated libraries' notices, BlueZ's)
// go through it; text from outside in them is first made printableText.
void writeStderrLine(const std::string &line);

// While `hold`, what the operator types on a terminal is kept, not shown:
// a Windows console shows typed-ahead text where the next read takes it,
// after its prompt, and a Linux terminal would show it at once, on a
// status line that writes over it. Let go, the next read of standard input
// shows each kept line after what was written before it (its prompt) and
// takes it first, one line a read, as a console does. Nothing on Windows,
// whose console does so itself, nor where standard input is no terminal.
// An interrupt while held gives the terminal its settings back.
void holdTypedAhead(bool hold);

// Called once by every program, before its first output. On Windows, when
// standard output or standard error is a console, has std::cout and
// std::cerr write their GBK text to it as UTF-16, so that it reads right
// whatever the console's code page (a file or a pipe keeps getting the GBK
// bytes). On every build, has Ctrl+C end the line (interruptEndsTheLine).
void useConsoleText();
