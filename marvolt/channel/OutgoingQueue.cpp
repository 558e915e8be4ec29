#include "marvolt/channel/OutgoingQueue.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace marvolt::channel {

namespace {

// Each of these carries the whole of its state, so only the newest one waiting matters.
constexpr std::array<std::string_view, 5> kFullStateEvents{"clients", "config", "schedule", "time-sync", "ipaddresses"};

bool isFullState(std::string_view event)
{
    return std::find(kFullStateEvents.begin(), kFullStateEvents.end(), event) != kFullStateEvents.end();
}

std::size_t sizeOf(const OutgoingQueue::Message& message)
{
    return message.text ? message.text->size() : 0;
}

}  // namespace

OutgoingQueue::OutgoingQueue(std::size_t maxBytes) : maxBytes_(maxBytes) {}

bool OutgoingQueue::push(Message message)
{
    auto superseded = messages_.end();
    if (isFullState(message.event)) {
        // Messages in flight are never touched.
        superseded = std::find_if(messages_.begin() + static_cast<std::ptrdiff_t>(inFlight_), messages_.end(),
                                  [&](const Message& queued) { return queued.event == message.event; });
    }
    const std::size_t freed = superseded == messages_.end() ? 0 : sizeOf(*superseded);
    const std::size_t added = sizeOf(message);
    // The bound counts what waits behind the next message to be written: the batch in flight
    // and that next message are on their way to a reader that keeps up, however large.
    auto next = messages_.begin() + static_cast<std::ptrdiff_t>(inFlight_);
    if (next != messages_.end() && next == superseded) {
        ++next;
    }
    const std::size_t nextBytes = next != messages_.end() ? sizeOf(*next) : 0;
    if (bytes_ - inFlightBytes_ - freed - nextBytes >= maxBytes_) {
        return false;
    }
    if (superseded != messages_.end()) {
        messages_.erase(superseded);
    }
    bytes_ = bytes_ - freed + added;
    messages_.push_back(std::move(message));
    return true;
}

std::size_t OutgoingQueue::takeBatch(std::size_t maxMessages, std::size_t maxBytes)
{
    if (writing() || messages_.empty() || maxMessages == 0) {
        return 0;
    }
    std::size_t batchBytes = sizeOf(messages_.front());
    inFlight_ = 1;
    while (inFlight_ < std::min(maxMessages, messages_.size())) {
        const std::size_t next = sizeOf(messages_[inFlight_]);
        if (batchBytes + next > maxBytes) {
            break;
        }
        batchBytes += next;
        ++inFlight_;
    }
    inFlightBytes_ = batchBytes;
    return inFlight_;
}

void OutgoingQueue::finishWrite()
{
    inFlightBytes_ = 0;
    for (; inFlight_ > 0; --inFlight_) {
        bytes_ -= sizeOf(messages_.front());
        messages_.pop_front();
    }
}

}  // namespace marvolt::channel
