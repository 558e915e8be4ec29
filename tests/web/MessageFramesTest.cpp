/*
 * Checks the bytes of server WebSocket frames: header, compressed payload and the sharing of
 * frames between connections. Messages from clientsList go through frameFor; payloadOf checks the
 * header and cuts it off, and inflatePayload then restores the text as a receiving peer would.
 * Frames are kept per message and per kind, plain or deflated, and a message is recognised by its
 * shared text object, not by equal content.
 */
#include "marvolt/web/MessageFrames.hpp"

#include "SharedText.hpp"

#include <boost/beast/zlib/inflate_stream.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace marvolt::web {
namespace {

namespace zlib = boost::beast::zlib;

using testing::shared;

// The records repeat nearly the same text, so they compress well. A thousand of them come to some
// 90,000 characters, more than the largest deflate window of 32,768 bytes.
std::string clientsList(int records)
{
    std::string text = R"({"event":"clients","data":{)";
    for (int i = 0; i < records; ++i) {
        text.append(i ? "," : "").append(R"("id-)").append(std::to_string(i * 7919));
        text.append(R"(":{"name":"Display )").append(std::to_string(i));
        text.append(R"(","ip":"127.0.0.1","disconnected":false,"showClock":false})");
    }
    return text + "}}";
}

/// Inflates one message payload as a peer keeping its window across messages does.
std::string inflatePayload(zlib::inflate_stream& inflater, std::string payload)
{
    // A permessage-deflate sender leaves these four closing bytes of a sync flush off the payload,
    // so they are put back before inflating. The length is given because the literal contains zero
    // bytes.
    payload.append("\x00\x00\xff\xff", 4);
    // Twenty times the payload leaves room for repetitive lists; the added 1024 serves tiny
    // payloads, such as that of 300 equal letters.
    std::string out(payload.size() * 20 + 1024, '\0');
    zlib::z_params zs;
    zs.next_in = payload.data();
    zs.avail_in = payload.size();
    zs.next_out = out.data();
    zs.avail_out = out.size();
    boost::beast::error_code error;
    inflater.write(zs, zlib::Flush::sync, error);
    EXPECT_FALSE(error && error != zlib::error::end_of_stream) << error.message();
    // All input must be used up, or the message was not read to its end.
    EXPECT_EQ(zs.avail_in, 0u);
    // zs is new for each call, so total_out counts this message alone, while the inflater carries
    // its window over from call to call.
    out.resize(zs.total_out);
    return out;
}

/// The payload of a server frame, after checking its header.
std::string payloadOf(const std::string& frame, bool deflated)
{
    // 0x81 is a final text frame; 0xc1 adds the bit 0x40, which marks a compressed message.
    EXPECT_EQ(static_cast<unsigned char>(frame[0]), deflated ? 0xc1 : 0x81);
    std::size_t headerSize = 2;
    const auto lengthCode = static_cast<unsigned char>(frame[1]);
    // A length code up to 125 is the length itself. 126 announces two more length bytes and 127
    // eight more, giving headers of 4 and 10 bytes; server frames carry no mask.
    if (lengthCode == 126) headerSize = 4;
    if (lengthCode == 127) headerSize = 10;
    EXPECT_EQ(frame.substr(0, headerSize), textFrameHeader(frame.size() - headerSize, deflated));
    return frame.substr(headerSize);
}

TEST(MessageFrames, HeaderLengthForms)
{
    struct Case {
        std::size_t size;
        std::string expected;
    };
    // The sizes sit on both sides of each change of form. 126 is the first to need two length
    // bytes, 00 7e, and 65536 the first to need eight, highest byte first.
    const std::vector<Case> cases{
        {0, std::string("\x81\x00", 2)},
        {125, "\x81\x7d"},
        {126, std::string("\x81\x7e\x00\x7e", 4)},
        {65535, "\x81\x7e\xff\xff"},
        {65536, std::string("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
        {0x0102030405ULL, std::string("\x81\x7f\x00\x00\x00\x01\x02\x03\x04\x05", 10)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textFrameHeader(c.size, false), c.expected) << c.size;
    }
    EXPECT_EQ(textFrameHeader(5, true), "\xc1\x05");
}

TEST(MessageFrames, DeflatedMessagesStandAloneForAnyPeerWindow)
{
    MessageFrames frames;
    const std::vector<std::string> messages{clientsList(3), clientsList(40), clientsList(1000), std::string(300, 'a'),
                                            clientsList(5)};
    // Windows of 512, 1,024 and 32,768 bytes. One inflater reads all five messages in turn, so
    // each payload is met in the state its predecessors left.
    for (int peerWindow : {9, 10, 15}) {
        zlib::inflate_stream inflater;
        inflater.reset(peerWindow);
        for (const std::string& message : messages) {
            const registry::SharedText frame = frames.frameFor(shared(message), true);
            const std::string payload = payloadOf(*frame, true);
            EXPECT_LT(payload.size(), message.size());
            EXPECT_EQ(inflatePayload(inflater, payload), message) << "window " << peerWindow;
        }
    }
}

TEST(MessageFrames, OneFramePerMessageAndKind)
{
    MessageFrames frames;
    const registry::SharedText list = shared(clientsList(10));
    const registry::SharedText deflated = frames.frameFor(list, true);
    const registry::SharedText plain = frames.frameFor(list, false);
    EXPECT_EQ(frames.frameFor(list, true), deflated);  // the same bytes, not a copy
    EXPECT_EQ(frames.frameFor(list, false), plain);
    EXPECT_EQ(payloadOf(*plain, false), *list);

    // Queues write older messages after newer ones: those frames are still the same bytes.
    const registry::SharedText newer = shared(clientsList(11));
    frames.frameFor(newer, true);
    EXPECT_EQ(frames.frameFor(list, true), deflated);

    // An equal text in another message is framed anew; the earlier frame stays valid.
    const registry::SharedText again = shared(*list);
    // The frames differ as objects but agree in content, which the next line checks by comparing
    // the strings.
    EXPECT_NE(frames.frameFor(again, true), deflated);
    EXPECT_EQ(*frames.frameFor(again, true), *deflated);
}

TEST(MessageFrames, ShortMessagesGoPlainOnCompressedConnections)
{
    MessageFrames frames;
    // One character below the threshold stays plain, though a compressed frame is asked for; a
    // text of exactly kCompressFrom is deflated.
    const std::string shortText(MessageFrames::kCompressFrom - 1, 'x');
    const std::string longText(MessageFrames::kCompressFrom, 'x');
    EXPECT_EQ(payloadOf(*frames.frameFor(shared(shortText), true), false), shortText);
    EXPECT_EQ(static_cast<unsigned char>((*frames.frameFor(shared(longText), true))[0]), 0xc1);
}

}  // namespace
}  // namespace marvolt::web
