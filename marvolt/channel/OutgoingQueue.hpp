#pragma once

#include "marvolt/registry/Connection.hpp"

#include <cstddef>
#include <list>
#include <string_view>

namespace marvolt::channel {

/// The messages waiting to be written on one connection, with their total size bounded.
/// The front message is the one being written once takeNext() has handed it out.
/// A message of a full-state event ("clients", "config", "schedule", "time-sync",
/// "ipaddresses") replaces an older one of the same event that is still waiting.
class OutgoingQueue {
public:
    struct Message {
        std::string_view event;
        registry::SharedText text;
    };

    /// A queue that refuses messages once maxBytes are waiting.
    explicit OutgoingQueue(std::size_t maxBytes);

    /// Appends message, dropping a waiting one it supersedes; false (and nothing changed)
    /// when the backlog would pass the bound.
    bool push(Message message);
    /// True while a message is being written.
    bool writing() const { return writing_; }
    /// Hands out the next message to write and marks it in flight; call only when !writing().
    /// The message stays in place (and the pointer valid) until finishWrite().
    const Message* takeNext();
    /// The message in flight has been written.
    void finishWrite();
    /// Bytes waiting, the message in flight included.
    std::size_t bytes() const { return bytes_; }
    /// True when nothing waits and nothing is in flight.
    bool empty() const { return messages_.empty(); }

private:
    std::list<Message> messages_;
    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    bool writing_ = false;
};

}  // namespace marvolt::channel
