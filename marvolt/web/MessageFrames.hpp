#pragma once

#include "marvolt/registry/Connection.hpp"

#include <boost/beast/zlib/deflate_stream.hpp>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace marvolt::web {

/// Turns outgoing channel messages into finished WebSocket frames, once per message: the
/// connections of a broadcast write the same bytes. A frame is made when the first connection
/// writes it, so a message that every queue replaced by a newer one before writing costs
/// nothing. Deflated frames are compressed on their own (no context from earlier messages)
/// with a 512-byte window, so that they are valid on every connection that negotiated
/// compression. The frames of the last few messages are kept.
class MessageFrames {
public:
    /// Window of the deflated frames; the handshake offers nothing larger.
    static constexpr int kWindowBits = 9;
    /// Messages shorter than this go out plain even where compression was negotiated.
    static constexpr std::size_t kCompressFrom = 256;

    MessageFrames();
    virtual ~MessageFrames() = default;

    /// The frame carrying text, deflated when compressed is set and text is long enough.
    /// Calls for the same text (the same pointer) give the same bytes while it is recent.
    /// Throws std::runtime_error when deflating fails. Virtual only so that tests can make
    /// framing fail.
    virtual registry::SharedText frameFor(const registry::SharedText& text, bool compressed);

private:
    struct Entry {
        registry::SharedText text;  // held, so that its address is not reused meanwhile
        registry::SharedText plain;
        registry::SharedText deflated;
    };
    static constexpr std::size_t kKept = 8;

    Entry& entryFor(const registry::SharedText& text);

    std::array<Entry, kKept> recent_;  // most recently used first
    boost::beast::zlib::deflate_stream deflater_;
};

/// The header of one final text frame of payloadBytes, from the server (so unmasked);
/// compressed sets the bit that marks a deflated message.
std::string textFrameHeader(std::size_t payloadBytes, bool compressed);

/// text deflated on its own for a frame: sync-flushed, without the final empty block's marker.
std::string deflateMessage(boost::beast::zlib::deflate_stream& deflater, std::string_view text);

}  // namespace marvolt::web
