/*
 * Builds WebSocket text frames from messages and keeps recent ones for reuse. frameFor() looks up
 * the message's entry, picks the plain or deflated slot, and fills it on first use by joining
 * textFrameHeader() with the text or the output of deflateMessage(). The one deflater and the
 * cache are shared by all calls and have no lock, so calls must not overlap.
 */
#include "marvolt/web/MessageFrames.hpp"

#include <boost/beast/zlib/error.hpp>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace marvolt::web {

namespace zlib = boost::beast::zlib;

namespace {

// Level 1 costs about half the time of level 6; the lists compress almost as well.
constexpr int kLevel = 1;
constexpr int kMemoryLevel = 8;
constexpr std::string_view kFlushMarker{"\x00\x00\xff\xff", 4};

registry::SharedText frameOf(std::string_view payload, bool compressed)
{
    auto frame = std::make_shared<std::string>(textFrameHeader(payload.size(), compressed));
    frame->append(payload);
    return frame;
}

}  // namespace

std::string textFrameHeader(std::size_t payloadBytes, bool compressed)
{
    std::string header;
    // The first byte is 0x81, or 0xC1 when compressed. A 300-byte payload then gives 126, 1, 44,
    // as 300 is 1 * 256 + 44; longer lengths also go high byte first.
    header.push_back(static_cast<char>(0x81 | (compressed ? 0x40 : 0)));  // final, text
    if (payloadBytes < 126) {
        header.push_back(static_cast<char>(payloadBytes));
    } else if (payloadBytes <= 0xffff) {
        header.push_back(static_cast<char>(126));
        header.push_back(static_cast<char>(payloadBytes >> 8));
        header.push_back(static_cast<char>(payloadBytes & 0xff));
    } else {
        header.push_back(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            header.push_back(static_cast<char>((static_cast<std::uint64_t>(payloadBytes) >> shift) & 0xff));
        }
    }
    return header;
}

std::string deflateMessage(zlib::deflate_stream& deflater, std::string_view text)
{
    // Drops the history of the previous message but keeps the level and window set by the
    // constructor.
    deflater.reset();
    std::string out(deflater.upper_bound(text.size()) + 64, '\0');
    zlib::z_params zs;
    zs.next_in = text.data();
    zs.avail_in = text.size();
    zs.next_out = out.data();
    zs.avail_out = out.size();
    for (;;) {
        boost::beast::error_code error;
        deflater.write(zs, zlib::Flush::sync, error);
        if (error && error != zlib::error::need_buffers) {
            throw std::runtime_error("deflate failed: " + error.message());
        }
        // Room left over shows that nothing is waiting to be written. If the output was filled
        // exactly, the loop grows it and asks again; with nothing more to flush, that call reports
        // need_buffers, which is therefore not a failure.
        if (zs.avail_in == 0 && zs.avail_out > 0) {
            break;  // the flush is complete
        }
        const std::size_t written = zs.total_out;
        out.resize(out.size() * 2);
        // Resizing may move the string, so the output pointer is set anew behind the bytes already
        // written.
        zs.next_out = out.data() + written;
        zs.avail_out = out.size() - written;
    }
    out.resize(zs.total_out);
    // A sync flush ends with these four bytes; permessage-deflate leaves them off and the receiver
    // adds them back.
    if (out.size() < kFlushMarker.size() || std::string_view(out).substr(out.size() - 4) != kFlushMarker) {
        throw std::runtime_error("deflate ended without a flush marker");
    }
    out.resize(out.size() - kFlushMarker.size());
    return out;
}

MessageFrames::MessageFrames()
{
    deflater_.reset(kLevel, kWindowBits, kMemoryLevel, zlib::Strategy::normal);
}

MessageFrames::Entry& MessageFrames::entryFor(const registry::SharedText& text)
{
    // Pointers are compared, not contents: equal text in another object gets its own entry.
    auto found = std::find_if(recent_.begin(), recent_.end(), [&](const Entry& entry) { return entry.text == text; });
    if (found == recent_.end()) {
        found = recent_.end() - 1;
        *found = Entry{text, nullptr, nullptr};
    }
    // Moves the entry to the front and shifts those before it back by one: with the third in use,
    // a b c d becomes c a b d. The last entry is thus the least recently used, the one a new
    // message replaces.
    std::rotate(recent_.begin(), found, found + 1);
    return recent_.front();
}

registry::SharedText MessageFrames::frameFor(const registry::SharedText& text, bool compressed)
{
    Entry& entry = entryFor(text);
    const bool deflate = compressed && text->size() >= kCompressFrom;
    registry::SharedText& frame = deflate ? entry.deflated : entry.plain;
    // If deflating throws, the slot stays empty and a later call tries again.
    if (!frame) {
        frame = deflate ? frameOf(deflateMessage(deflater_, *text), true) : frameOf(*text, false);
    }
    return frame;
}

}  // namespace marvolt::web
