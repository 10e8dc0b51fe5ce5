#include "front_calls.h"

#include <bt_text.h>

#include <algorithm>

namespace {

// The found addresses, as noted (a search of 100,000 devices notes 100,000:
// no node each); sorted and made unique when looked up, or when a rescan's
// notes have doubled them.
std::vector<ULONGLONG> found;
std::size_t foundSorted = 0;

void sortFound()
{
    if (foundSorted == found.size())
        return;
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    foundSorted = found.size();
}

} // namespace

void frontNoteFound(const BLUETOOTH_ADDRESS &address)
{
    found.push_back(btAddressBits(address));
    if (found.size() > 2 * std::max<std::size_t>(foundSorted, 4096))
        sortFound();
}

bool frontWasFound(const BLUETOOTH_ADDRESS &address)
{
    sortFound();
    return std::binary_search(found.begin(), found.end(), btAddressBits(address));
}
