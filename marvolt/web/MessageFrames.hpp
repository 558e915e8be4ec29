#pragma once

#include "marvolt/registry/Connection.hpp"

#include <boost/beast/zlib/deflate_stream.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace marvolt::web {

/// Turns outgoing channel messages into finished WebSocket frames, once per message: a broadcast
/// hands every connection the same bytes. Deflated frames are compressed on their own (no
/// context from earlier messages) with a 512-byte window, so that they are valid on every
/// connection that negotiated compression.
class MessageFrames {
public:
    /// Window of the deflated frames; the handshake offers nothing larger.
    static constexpr int kWindowBits = 9;
    /// Messages shorter than this go out plain even where compression was negotiated.
    static constexpr std::size_t kCompressFrom = 256;

    MessageFrames();

    /// The frame carrying text, deflated when compressed is set and text is long enough.
    /// Repeated calls for the same text (the same pointer) give the same bytes.
    registry::SharedText frameFor(const registry::SharedText& text, bool compressed);

private:
    registry::SharedText lastText_;
    registry::SharedText plainFrame_;
    registry::SharedText deflatedFrame_;
    boost::beast::zlib::deflate_stream deflater_;
};

/// The header of one final text frame of payloadBytes, from the server (so unmasked);
/// compressed sets the bit that marks a deflated message.
std::string textFrameHeader(std::size_t payloadBytes, bool compressed);

/// text deflated on its own for a frame: sync-flushed, without the final empty block's marker.
std::string deflateMessage(boost::beast::zlib::deflate_stream& deflater, std::string_view text);

}  // namespace marvolt::web
