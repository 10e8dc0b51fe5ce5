// The clock of every duration that a test may shorten, in one place. Two
// settings scale it:
//
//   SIM_TIME_SCALE     every simulated or awaited duration: Sleep on Linux,
//                      the simulated stage's moves, BlueZ's call limits and
//                      the pairing's, and an inquiry unless the next is set
//   SIM_INQUIRY_SCALE  an inquiry's length alone: the front's inquiry wait,
//                      BlueZ's discovery and btpair's count of it, so that a
//                      test can shorten inquiries and still leave a pairing
//                      its time
//
// What a wait of the platform waits for is a Deadline (deadline.h).
//
// Both are plain decimals from 0 (no waiting at all) to TIME_SCALE_MAX; 1
// when unset. On Windows with the system's Bluetooth neither is set.
#pragma once


// The largest scale: with it the longest wait of the platform (a Sleep of
// 2^32 - 1 ms) still fits the clock.
const double TIME_SCALE_MAX = 1000;

// SIM_TIME_SCALE, and how long `seconds` of simulated or awaited time last.
double timeScale();
double scaledSeconds(double seconds);

// Bluetooth's inquiry unit: an inquiry of n units lasts n x 1.28 s.
const double INQUIRY_UNIT_SECONDS = 1.28;
// How long an inquiry of `units` lasts: n x 1.28 s times SIM_INQUIRY_SCALE
// (SIM_TIME_SCALE when unset).
double inquiryUnitsSeconds(double units);

// The calendar's time now, in UTC, to the millisecond.
struct CalendarTime {
    int year, month, weekday, day, hour, minute, second, millisecond;
};
CalendarTime calendarNow();
