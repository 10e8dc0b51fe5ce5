// A terminal's canonical line editing, as the kernel does it for a read of
// a terminal: for the keys that a program takes itself while the terminal
// does not edit (typed ahead while a count shows, and the line left
// unfinished when it ends), so that they are edited as the terminal would
// have edited them.
#pragma once

#include <string>
#include <vector>

// The editing keys as the terminal's settings name them (0: none), whether
// the extended ones (word erase, literal next, reprint) are on, and the
// encoding whose characters an erase takes: GBK, else UTF-8.
struct EditingKeys {
    unsigned char erase = 0x7F;
    unsigned char kill = 0x15;
    unsigned char wordErase = 0x17;
    unsigned char literalNext = 0x16;
    unsigned char endOfFile = 0x04;
    unsigned char reprint = 0x12;
    unsigned char endOfLine = 0;
    bool extended = true;
    bool gbk = false;
};

// What has been typed: each read that the keys completed, as the read
// returns it (a line with its "\n"; a line ended by end of file, without
// it; "" for an end of file at the start of a line), and the line being
// typed.
struct TypedLines {
    std::vector<std::string> reads;
    std::string line;
    bool literal = false; // the last key was the literal-next key
};

// Applies `key` to `typed`; returns what the terminal would echo for it.
std::string editKey(TypedLines &typed, unsigned char key, const EditingKeys &keys);
