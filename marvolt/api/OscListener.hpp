#pragma once

#include <boost/asio/io_context.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

namespace marvolt::limits {
struct ServerLimits;
}
namespace marvolt::access {
struct OscKey;
}

namespace marvolt::api {

class ControlApi;

/// A port in MARVOLT_OSC_PORT that cannot be used.
class OscSettingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The OSC port named by the text of MARVOLT_OSC_PORT (null or empty: no OSC). Throws
/// OscSettingError for anything but a number from 1 to 65535.
std::optional<unsigned short> oscPortSetting(const char* text);

/// OSC over UDP on every interface: each message a control action, decoded by liblo. The
/// sockets are Asio's, on the one event-loop thread; packets that are not OSC messages are
/// dropped and counted (bundles included).
class OscListener {
public:
    /// Listens on port; throws OscSettingError when the port cannot be opened. While an
    /// operator key is set, every message (/marvolt/state too) carries key as its first
    /// argument; without it, it is refused. Answers to /marvolt/state keep within limits.
    OscListener(boost::asio::io_context& loop, unsigned short port, ControlApi& control,
                const limits::ServerLimits& limits, access::OscKey& key);
    ~OscListener();
    OscListener(const OscListener&) = delete;
    OscListener& operator=(const OscListener&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace marvolt::api
