// Call trace of the platform layers.
//
// When SIM_TRACE names a file, every traced platform call appends one JSON
// object to it, on a line of its own, with at least a "call" key. The file is
// opened for appending once per process and each record goes out in one
// write, so the records of programs that share one trace never interleave. A
// trace that cannot be opened, or a record that cannot be written whole,
// ends the process with exit code 2.
#pragma once

#include <cstddef>
#include <string>

// True when SIM_TRACE names a trace file; the first call opens it. Calls
// that are traced often build their record only when this is true.
bool traceEnabled();

// One trace record, built key by key and written with write().
class TraceRecord {
public:
    explicit TraceRecord(const char *call);

    // UTF-8 text; a byte sequence that is not UTF-8 is written as U+FFFD.
    TraceRecord &text(const char *key, const std::string &value);
    TraceRecord &integer(const char *key, long long value);
    // A number that is not finite is written as null.
    TraceRecord &real(const char *key, double value);
    TraceRecord &reals(const char *key, const float *values, std::size_t count);
    TraceRecord &flag(const char *key, bool value);
    TraceRecord &null(const char *key);

    // Appends the record to the trace, if there is one.
    void write() const;

private:
    void key(const char *name);
    void appendReal(double value);

    std::string json_;
};
