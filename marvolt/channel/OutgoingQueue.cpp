#include "marvolt/channel/OutgoingQueue.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace marvolt::channel {

namespace {

// Each of these carries the whole of its state, so only the newest one waiting matters.
constexpr std::array<std::string_view, 5> kFullStateEvents{
    "clients", "config", "schedule", "time-sync", "ipaddresses"};

bool isFullState(std::string_view event)
{
    return std::find(kFullStateEvents.begin(), kFullStateEvents.end(), event) != kFullStateEvents.end();
}

std::size_t sizeOf(const OutgoingQueue::Message& message)
{
    return message.text ? message.text->size() : 0;
}

}  // namespace

OutgoingQueue::OutgoingQueue(std::size_t maxBytes)
    : maxBytes_(maxBytes)
{
}

bool OutgoingQueue::push(Message message)
{
    auto superseded = messages_.end();
    if (isFullState(message.event)) {
        // The message in flight is never touched.
        auto waiting = messages_.begin();
        if (writing_ && waiting != messages_.end()) {
            ++waiting;
        }
        superseded = std::find_if(waiting, messages_.end(),
                                  [&](const Message& queued) { return queued.event == message.event; });
    }
    const std::size_t freed = superseded == messages_.end() ? 0 : sizeOf(*superseded);
    const std::size_t added = sizeOf(message);
    if (bytes_ - freed + added > maxBytes_) {
        return false;
    }
    if (superseded != messages_.end()) {
        messages_.erase(superseded);
    }
    bytes_ = bytes_ - freed + added;
    messages_.push_back(std::move(message));
    return true;
}

const OutgoingQueue::Message* OutgoingQueue::takeNext()
{
    if (writing_ || messages_.empty()) {
        return nullptr;
    }
    writing_ = true;
    return &messages_.front();
}

void OutgoingQueue::finishWrite()
{
    if (!writing_) {
        return;
    }
    bytes_ -= sizeOf(messages_.front());
    messages_.pop_front();
    writing_ = false;
}

}  // namespace marvolt::channel
