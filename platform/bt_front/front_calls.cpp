#include "front_calls.h"

#include <condition_variable>
#include <set>

namespace {

std::condition_variable_any inquiryEnded;
std::set<std::size_t> inquiring;

} // namespace

void frontAwaitInquiries(std::unique_lock<std::recursive_mutex> &serialised, std::size_t first, std::size_t last)
{
    inquiryEnded.wait(serialised, [&] {
        const auto running = inquiring.lower_bound(first);
        return running == inquiring.end() || *running >= last;
    });
}

void frontMarkInquiries(std::size_t first, std::size_t last, const std::vector<bool> &started, bool running)
{
    for (std::size_t place = first; place < last; ++place)
        if (started[place - first]) {
            if (running)
                inquiring.insert(place);
            else
                inquiring.erase(place);
        }
    if (!running)
        inquiryEnded.notify_all();
}

std::unique_lock<std::recursive_mutex> frontStart()
{
    static std::recursive_mutex calls;
    std::unique_lock<std::recursive_mutex> lock(calls);
    static const bool started = [] {
        btBackendStart();
        return true;
    }();
    (void)started;
    return lock;
}
