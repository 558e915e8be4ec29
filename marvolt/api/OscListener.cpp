/*
 * Receives OSC messages as UDP packets on an IPv4 and an IPv6 socket and turns them into actions
 * of ControlApi. A completed receive runs through onReceive into handlePacket, which decodes the
 * packet with liblo, checks the key while one is needed, and then either answers a state request
 * or hands the command to control.act. Only after that does onReceive start the next receive on
 * the same Receiver. Only state requests get an answer; drops and refusals show in the counters of
 * control.osc.
 */
#include "marvolt/api/OscListener.hpp"

#include "marvolt/access/OscKey.hpp"

#include "marvolt/api/ActionParameters.hpp"
#include "marvolt/api/ControlActions.hpp"
#include "marvolt/api/ControlApi.hpp"
#include "marvolt/api/OscCommands.hpp"
#include "marvolt/channel/BroadcastBudget.hpp"
#include "marvolt/limits/ServerLimits.hpp"

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/json/value.hpp>

#include <lo/lo_lowlevel.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace marvolt::api {

namespace asio = boost::asio;
namespace json = boost::json;
using asio::ip::udp;

namespace {

/// The largest UDP payload.
constexpr std::size_t kPacketLimit = 65536;

/// A value of an argument: liblo's arguments lie in the packet's buffer, only four-byte
/// aligned, so they are copied out rather than read through its union.
template <typename T>
T valueAt(const lo_arg* argument)
{
    T value;
    // The caller picks T by the argument's type tag. liblo has already put numbers into host byte
    // order while deserialising, so a plain copy gives the value.
    std::memcpy(&value, reinterpret_cast<const char*>(argument), sizeof value);
    return value;
}

// Gives one entry per argument in message order, so positions match the sender's: the types "ifT"
// with 5 and 2.5 become the integer 5, the double 2.5 and true.
std::vector<OscArgument> argumentsOf(lo_message message)
{
    std::vector<OscArgument> out;
    const char* types = lo_message_get_types(message);
    lo_arg** argv = lo_message_get_argv(message);
    const int count = lo_message_get_argc(message);
    for (int i = 0; i < count; ++i) {
        switch (types[i]) {
        case LO_INT32:
            // Integers are widened to 64 bits and floats to double, so later code meets one type
            // for each, whichever width the sender chose.
            out.emplace_back(std::int64_t{valueAt<std::int32_t>(argv[i])});
            break;
        case LO_INT64:
            out.emplace_back(valueAt<std::int64_t>(argv[i]));
            break;
        case LO_FLOAT:
            out.emplace_back(double{valueAt<float>(argv[i])});
            break;
        case LO_DOUBLE:
            out.emplace_back(valueAt<double>(argv[i]));
            break;
        case LO_STRING:
        case LO_SYMBOL:
            // The text is copied because it lies in memory of the message, which handlePacket
            // frees right after this call.
            out.emplace_back(std::string(reinterpret_cast<const char*>(argv[i])));
            break;
        case LO_TRUE:
            out.emplace_back(true);
            break;
        case LO_FALSE:
            out.emplace_back(false);
            break;
        default:
            // Nil and types not handled above, such as blobs and time tags, become an empty value
            // instead of being skipped, which keeps later arguments in their places.
            out.emplace_back(std::monostate{});
            break;
        }
    }
    return out;
}

/// text cut to at most bytes, where a UTF-8 character starts.
std::string cutText(std::string text, std::size_t bytes)
{
    if (text.size() <= bytes) return text;
    // text[end] exists, as the text is longer than bytes here. Bytes of the form 10xxxxxx continue
    // a character, so the cut moves back to a first byte: "abé" has 4 bytes, and cut to 3 it would
    // split the é, so end goes to 2 and "ab" remains.
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

/// /marvolt/state for a desk: the running item's remaining seconds (below zero in overtime),
/// its title (cut to titleBytes), its phase ("running", "warning", "overtime", or "none") and
/// 1 while held.
lo_message stateMessage(const json::object& state, std::size_t titleBytes)
{
    // The caller owns the message; reply frees it.
    lo_message message = lo_message_new();
    const json::value& current = state.at("current");
    // These values stand when there is no current item: the desk then gets 0, an empty title and
    // "none".
    float remaining = 0;
    std::string title;
    std::string phase = "none";
    if (const json::object* item = current.if_object()) {
        const json::value& left = item->at("remainingMs");
        const json::value& over = item->at("overtimeMs");
        // An overtimeMs of 90000 gives -90, a remainingMs of 1500 gives 1.5. When remainingMs is
        // null and there is no overtime, remaining stays 0.
        if (over.is_int64() && over.get_int64() > 0) {
            remaining = static_cast<float>(-over.get_int64()) / 1000;
        } else if (left.is_int64()) {
            remaining = static_cast<float>(left.get_int64()) / 1000;
        }
        title = cutText(std::string(item->at("title").get_string()), titleBytes);
        phase = std::string(item->at("phase").get_string());
    }
    // A desk tells the four values apart by position alone, so their order and types are part of
    // the protocol.
    lo_message_add_float(message, remaining);
    lo_message_add_string(message, title.c_str());
    lo_message_add_string(message, phase.c_str());
    lo_message_add_int32(message, state.at("held").get_bool() ? 1 : 0);
    return message;
}

}  // namespace

std::optional<unsigned short> oscPortSetting(const char* text)
{
    if (text == nullptr || *text == '\0') return std::nullopt;
    const std::string_view value(text);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
    // from_chars accepts no leading blanks or signs. The end check rejects trailing text such as
    // "9000x"; 70000 parses but fails the range, and a number too big for unsigned sets error.
    if (error != std::errc() || end != value.data() + value.size() || port < 1 || port > 65535) {
        throw OscSettingError("MARVOLT_OSC_PORT is not a port number (1 to 65535): " + std::string(value));
    }
    return static_cast<unsigned short>(port);
}

/// One socket per address family; each receives one packet at a time.
struct OscListener::Impl {
    struct Receiver {
        udp::socket socket;
        udp::endpoint sender;
        std::array<char, kPacketLimit> buffer{};
    };

    // Control, limits and key are held by reference and must outlive the listener.
    ControlApi& control;
    const limits::ServerLimits& limits;
    access::OscKey& key;
    // One budget for both sockets and all senders together.
    channel::BroadcastBudget stateAnswers;
    // Held by pointer so that a Receiver keeps its address: a pending receive refers to its
    // socket, buffer and sender.
    std::vector<std::unique_ptr<Receiver>> receivers;

    void doReceive(Receiver& r)
    {
        r.socket.async_receive_from(
            asio::buffer(r.buffer), r.sender,
            [this, &r](const boost::system::error_code& error, std::size_t size) { onReceive(r, error, size); });
    }

    void onReceive(Receiver& r, const boost::system::error_code& error, std::size_t size)
    {
        // Destroying the socket ends its pending receive with this error. The Receiver may be gone
        // by then, so nothing of it is touched and no new receive starts.
        if (error == asio::error::operation_aborted) return;
        if (!error) handlePacket(r, size);
        // Other errors cost one packet, not the listening. Starting only now keeps buffer and
        // sender unchanged while handlePacket and reply use them.
        doReceive(r);
    }

    void handlePacket(Receiver& r, std::size_t size)
    {
        OscCounters& counters = control.osc;
        ++counters.received;
        int result = 0;
        lo_message message = lo_message_deserialise(r.buffer.data(), size, &result);
        // Dropped means the packet could not be decoded as a message; refused, below, means it was
        // decoded but not carried out.
        if (message == nullptr) {
            ++counters.dropped;
            return;
        }
        // The decoded message does not carry its address, so it is read from the packet, whose
        // start the decoding has already validated.
        const std::string address(lo_get_path(r.buffer.data(), static_cast<ssize_t>(size)));
        std::vector<OscArgument> arguments = argumentsOf(message);
        lo_message_free(message);
        // While an operator key is set, a message carries the OSC key as its first argument.
        // It is long and random: checked at once, with no slowing of wrong keys that a forged
        // sender could turn against the crew.
        if (control.needsKey()) {
            // The key is removed here, so oscCommand sees only the action's own arguments. While
            // no key is needed nothing is removed, and a leading text counts as an argument.
            const std::optional<std::string> presented = takeKeyArgument(arguments);
            if (!presented || !key.check.matches(*presented)) {
                ++counters.refused;
                return;
            }
        }
        if (address == kOscStateAddress) {
            // Asked before the state is built, so a request over the budget costs no report.
            if (!stateAnswers.take(channel::BroadcastBudget::Clock::now())) {
                ++counters.refused;
                return;
            }
            return reply(r, stateMessage(control.state(), limits.oscTitleBytes));
        }
        const std::optional<OscCommand> command = oscCommand(address, arguments);
        // An unknown address and an action with any status but 200 count alike.
        if (!command || control.act(command->action, ActionParameters(command->parameters)).status != 200) {
            ++counters.refused;
        }
    }

    void reply(Receiver& r, lo_message message)
    {
        std::size_t size = 0;
        // With no target buffer given, liblo allocates one with malloc, hence std::free below.
        void* bytes = lo_message_serialise(message, std::string(kOscStateAddress).c_str(), nullptr, &size);
        lo_message_free(message);
        if (bytes == nullptr) return;
        boost::system::error_code ignored;
        // Sent from the receiving socket, so the answer comes from the port the sender addressed.
        // The call is synchronous, so bytes can be freed next; the error argument keeps a failed
        // send from throwing into the event loop.
        r.socket.send_to(asio::buffer(bytes, size), r.sender, 0, ignored);
        std::free(bytes);
    }

    void open(asio::io_context& loop, const udp::endpoint& endpoint, bool optional)
    {
        auto receiver = std::make_unique<Receiver>(Receiver{udp::socket(loop), {}, {}});
        boost::system::error_code error;
        receiver->socket.open(endpoint.protocol(), error);
        // Must come before bind: an IPv6 socket that also took IPv4 would clash with the IPv4
        // socket already on this port.
        if (!error && endpoint.address().is_v6()) receiver->socket.set_option(asio::ip::v6_only(true), error);
        if (!error) receiver->socket.bind(endpoint, error);
        if (error) {
            // A host without IPv6 goes on with IPv4 alone, but a port already in use still throws,
            // even for the optional socket.
            const bool missingFamily = error == asio::error::address_family_not_supported ||
                                       error == boost::system::errc::address_not_available;
            if (optional && missingFamily) return;
            throw OscSettingError("cannot listen for OSC on UDP port " + std::to_string(endpoint.port()) + ": " +
                                  error.message());
        }
        receivers.push_back(std::move(receiver));
    }
};

OscListener::OscListener(asio::io_context& loop, unsigned short port, ControlApi& control,
                         const limits::ServerLimits& limits, access::OscKey& key)
    : impl_(std::make_unique<Impl>(
          Impl{control,
               limits,
               key,
               channel::BroadcastBudget(limits.oscStateAnswersPerSecond, limits.oscStateAnswerBurst,
                                        limits.oscStateAnswerBurst, channel::BroadcastBudget::Clock::now()),
               {}}))
{
    impl_->open(loop, udp::endpoint(asio::ip::address_v4::any(), port), false);
    impl_->open(loop, udp::endpoint(asio::ip::address_v6::any(), port), true);
    // Reached only when opening has succeeded, so a constructor that throws leaves the port unset
    // here and no receive pending.
    control.osc.port = port;
    for (const auto& receiver : impl_->receivers) impl_->doReceive(*receiver);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
OscListener::~OscListener() = default;

}  // namespace marvolt::api
