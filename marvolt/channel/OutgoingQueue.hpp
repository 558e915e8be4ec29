#pragma once

#include "marvolt/registry/Connection.hpp"

#include <cstddef>
#include <deque>
#include <string_view>

namespace marvolt::channel {

/// The messages waiting to be written on one connection, with their total size bounded.
/// Writes take a batch from the front; the batch stays in place until finishWrite().
/// A message of a full-state event ("clients", "config", "schedule", "time-sync",
/// "ipaddresses") replaces an older one of the same event that is still waiting.
/// A message with an empty event is never replaced.
class OutgoingQueue {
public:
    struct Message {
        registry::EventName event;
        registry::SharedText text;
    };

    /// A queue that refuses messages once maxBytes are waiting.
    explicit OutgoingQueue(std::size_t maxBytes);

    /// Appends message, dropping a waiting one it supersedes; false (and nothing changed)
    /// when what waits behind the next message to be written already reaches the bound. So a
    /// reader that keeps up is never cut off by one large message, and the backlog stays
    /// below the bound plus the batch in flight and one message.
    bool push(Message message);
    /// True while a batch is being written.
    bool writing() const { return inFlight_ > 0; }
    /// Marks the next messages in flight, at most maxMessages of them and no more than maxBytes
    /// together (but always the first one), and gives their number; 0 when writing() or empty().
    std::size_t takeBatch(std::size_t maxMessages, std::size_t maxBytes);
    /// The index-th message of the batch in flight.
    const Message& inFlight(std::size_t index) const { return messages_[index]; }
    /// The batch in flight has been written.
    void finishWrite();
    /// Bytes waiting, the batch in flight included.
    std::size_t bytes() const { return bytes_; }
    /// True when nothing waits and nothing is in flight.
    bool empty() const { return messages_.empty(); }

private:
    std::deque<Message> messages_;
    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    std::size_t inFlight_ = 0;
    std::size_t inFlightBytes_ = 0;
};

}  // namespace marvolt::channel
