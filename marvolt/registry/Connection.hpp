#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace marvolt::registry {

/// One serialised outgoing channel message, shared by all its recipients.
using SharedText = std::shared_ptr<const std::string>;

/// An event's name, made only from a string literal (or empty): a queued message keeps it
/// without a copy, and a name that could dangle does not compile.
class EventName {
public:
    constexpr EventName() = default;
    template <std::size_t N>
    consteval EventName(const char (&literal)[N]) : text_(literal, N - 1)
    {}

    constexpr std::string_view text() const { return text_; }
    constexpr operator std::string_view() const { return text_; }
    constexpr bool empty() const { return text_.empty(); }
    friend constexpr bool operator==(EventName a, EventName b) { return a.text_ == b.text_; }

private:
    std::string_view text_;
};

/// Where one connection's outgoing messages go.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    /// Queues one message without waiting; false when the connection has closed (or was just
    /// closed for falling too far behind).
    virtual bool send(EventName event, SharedText text) = 0;
};

/// What a client record needs of its channel connection. The object outlives the network
/// connection: after the close, send() reports false and does nothing.
class Connection : public MessageSink {
public:
    /// The connection id, a random version-4 UUID; never sent.
    virtual const std::string& connectionId() const = 0;
    /// The peer's IP address as text; the same text for every connection from one address.
    virtual const std::string& peerAddress() const = 0;
};

}  // namespace marvolt::registry
