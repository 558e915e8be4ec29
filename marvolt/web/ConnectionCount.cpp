/*
 * Counts open connections per address group: take adds one and returns a slot whose deleter calls
 * release, so the count falls when the last copy of the slot goes.
 */
#include "marvolt/web/ConnectionCount.hpp"

#include "marvolt/access/OperatorGate.hpp"

namespace marvolt::web {

ConnectionCount::Slot ConnectionCount::take(std::string_view address)
{
    std::string group = access::addressGroup(address);
    std::size_t& count = open_[group];
    if (count >= perGroup_) {
        // Only a limit of 0 gets here with a count of 0: the lookup above has just made the entry,
        // so it goes again.
        if (count == 0) open_.erase(group);
        return nullptr;
    }
    ++count;
    // The slot's deleter gives the place back; it keeps the count alive until then.
    return Slot(static_cast<const void*>(this),
                [self = shared_from_this(), group = std::move(group)](const void*) { self->release(group); });
}

std::size_t ConnectionCount::openFrom(std::string_view address) const
{
    const auto found = open_.find(access::addressGroup(address));
    return found == open_.end() ? 0 : found->second;
}

void ConnectionCount::release(const std::string& group)
{
    const auto found = open_.find(group);
    if (found == open_.end()) return;
    if (--found->second == 0) open_.erase(found);
}

}  // namespace marvolt::web
