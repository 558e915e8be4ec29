#pragma once

#include "marvolt/registry/Connection.hpp"

#include <cstddef>
#include <deque>
#include <string_view>

namespace marvolt::channel {

/// The messages waiting to be written on one connection, with their total size bounded.
/// The front message is the one being written once takeNext() has handed it out.
class OutgoingQueue {
public:
    struct Message {
        std::string_view event;
        registry::SharedText text;
    };

    /// A queue that refuses messages once maxBytes are waiting.
    explicit OutgoingQueue(std::size_t maxBytes);

    /// Appends message; false (and nothing queued) when the backlog would pass the bound.
    bool push(Message message);
    /// True while a message is being written.
    bool writing() const { return writing_; }
    /// Hands out the next message to write and marks it in flight; call only when !writing().
    const Message* takeNext();
    /// The message in flight has been written.
    void finishWrite();
    /// Bytes waiting, the message in flight included.
    std::size_t bytes() const { return bytes_; }
    bool empty() const { return messages_.empty(); }

private:
    std::deque<Message> messages_;
    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    bool writing_ = false;
};

}  // namespace marvolt::channel
