// What every call of the front shares: the serialisation of the calls and
// the backend's start, the way a failed call ends, the inquiries that run
// while other calls come in, and the addresses that the searches found.
#pragma once

#include <bt_backend.h>
#include <call_trace.h>

#include <cstddef>
#include <mutex>
#include <vector>

// Every call of the front begins here: it waits for any other thread's call
// to end (the front serialises them, so that the backend sees one call at a
// time), and starts the backend at the first call, whichever call that is.
// The call holds the lock it returns until it returns.
std::unique_lock<std::recursive_mutex> frontStart();

// Inquiries that run on radios (places in the radio listing), while their
// wait lets other calls in: frontAwaitInquiries waits, with `serialised`
// (the call's lock) released meanwhile, until none runs on the radios from
// `first` to before `last`; frontMarkInquiries marks those of them that
// `started` says as running or ended.
void frontAwaitInquiries(std::unique_lock<std::recursive_mutex> &serialised, std::size_t first, std::size_t last);
void frontMarkInquiries(std::size_t first, std::size_t last, const std::vector<bool> &started, bool running);

// The addresses that a device search reported: the devices found so far.
void frontNoteFound(const BLUETOOTH_ADDRESS &address);
bool frontWasFound(const BLUETOOTH_ADDRESS &address);

// The last error of a call that leaves it as it was, as Windows does where
// a call succeeds without setting it.
const DWORD FRONT_LAST_ERROR_KEPT = 0xFFFFFFFF;

// Every call of the front ends here, whatever its outcome, and nowhere else
// are its trace record written and the thread's last error set: `record`
// (with what the call adds to say what it did) is written, the last error
// is set to `lastError` (unless FRONT_LAST_ERROR_KEPT), and `result` is
// returned.
template <typename T>
T frontEnd(const TraceRecord &record, DWORD lastError, T result)
{
    record.write();
    if (lastError != FRONT_LAST_ERROR_KEPT)
        SetLastError(lastError);
    return result;
}
