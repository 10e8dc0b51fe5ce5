// What tells the near-view and the far-view focus test apart. Each program
// links exactly one profile: near_profile.cpp or far_profile.cpp.
#pragma once

struct StagePosition {
    float light;     // light-source axis
    float relay;     // relay-lens axis
    float platform;  // platform axis
};

struct FocusProfile {
    const char *programName;
    const char *usage; // what --help says the program does
    StagePosition first;
    StagePosition second;
    StagePosition last;
    const char *firstMoveMessage;
    const char *firstPauseMessage;
    const char *secondPauseMessage;
};

extern const FocusProfile focusProfile;
