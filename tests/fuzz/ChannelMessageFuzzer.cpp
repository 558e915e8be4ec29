// Incoming channel messages, decoded and dispatched by MarvoltSocketHandler::onMessage
// against a fresh registry and settings store, with fake transports and no network.
//
// The input is a script, one step per line:
//   <k><message>  message (any bytes but a line feed) arrives on connection k (0..3)
//   c<k>          connection k closes (onClose) and a new one takes its place
//   x<k>          connection k's transport has gone: writes fail, the close comes later
//   t             the periodic tasks run (time sync, sweep, addresses)
//   a             the clock moves 100 days on
// Properties: nothing escapes onMessage or onClose; every message written is a JSON
// object {"event", "data"} in this order with a known outgoing event; the settings file,
// once written, always reads back to the settings map.
#include "marvolt/channel/Broadcasts.hpp"
#include "marvolt/channel/Hub.hpp"
#include "marvolt/channel/MarvoltSocketHandler.hpp"
#include "marvolt/channel/PeriodicTasks.hpp"
#include "marvolt/registry/Connection.hpp"
#include "marvolt/core/JsonReader.hpp"
#include "marvolt/core/UtcClock.hpp"
#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/registry/ClientList.hpp"
#include "marvolt/settings/Config.hpp"
#include "marvolt/settings/SettingsWriter.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

#include <boost/json/parse.hpp>
#include <boost/system/system_error.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace marvolt;
using namespace std::chrono;
namespace json = boost::json;
using fuzz::require;

constexpr std::array<std::string_view, 7> kOutgoingEvents = {
    "time-sync", "client-settings", "config", "clients", "ipaddresses", "schedule", "client-identify"};

class SteppedClock final : public core::UtcClock {
public:
    core::Instant now() const override { return current; }
    core::Instant current = sys_days{2026y / June / 15} + 12h + 250us;
};

/// Checks every message the server writes, as a display would read it.
class CheckingSink final : public registry::MessageSink {
public:
    bool send(registry::EventName event, registry::SharedText text) override
    {
        if (gone) return false;
        require(text != nullptr, "a message has text");
        json::value decoded;
        try {
            json::parse_options options;
            options.max_depth = 1024;
            decoded = json::parse(*text, {}, options);
        } catch (const std::exception&) {
            require(false, "every message written is JSON");
        }
        const json::object* envelope = decoded.if_object();
        require(envelope != nullptr && envelope->size() == 2, "the envelope has two members");
        require(envelope->begin()->key() == "event" && envelope->contains("data"), "event, then data");
        const json::string* name = envelope->at("event").if_string();
        require(name != nullptr && *name == event.text(), "the envelope names its event");
        bool known = false;
        for (const std::string_view outgoing : kOutgoingEvents) known = known || outgoing == event.text();
        require(known, "only outgoing events are written");
        return true;
    }
    bool gone = false;
};

struct Connection {
    std::shared_ptr<CheckingSink> transport;
    std::shared_ptr<channel::MarvoltSocketHandler> handler;
};

struct Channel {
    explicit Channel(const std::filesystem::path& settingsFile)
    {
        std::filesystem::remove(settingsFile);
        config.parseConfigFile(settingsFile.string());
        for (std::size_t k = 0; k < connections.size(); ++k) open(k);
    }

    void open(std::size_t k)
    {
        auto transport = std::make_shared<CheckingSink>();
        // Two peers, so that reattaching by id works between some connections only.
        auto handler = std::make_shared<channel::MarvoltSocketHandler>(hub, transport, k % 2 ? "10.0.0.7" : "10.0.0.5");
        handler->open();
        connections[k] = {std::move(transport), std::move(handler)};
    }

    void periodicTasks()
    {
        // What the server's timers run: nothing may escape, whatever the stored offset.
        channel::sendTimeSync(hub);
        channel::cleanupDisconnectedClients(hub);
        channel::sendMyIpAddressList(hub);
    }

    SteppedClock clock;
    settings::Config config{"1.1.0"};
    registry::ClientList clientList{clock};
    boost::asio::io_context loop;
    limits::ServerLimits limits;
    settings::SettingsWriter writer{config};
    channel::Broadcasts broadcasts{loop, limits.mergedBroadcastTime};
    channel::Hub hub{config, clientList, clock, [] { return std::vector<std::string>{"192.168.1.20"}; },
                     writer, broadcasts, limits};
    std::array<Connection, 4> connections;
};

void requireFileHoldsMap(const settings::Config& config)
{
    std::ifstream in(*config.configFile, std::ios::binary);
    if (!in) return;  // nothing stored yet
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    json::value stored;
    try {
        stored = core::readJson(text, 512);
    } catch (const boost::system::system_error&) {
        require(false, "the settings file is JSON");
    }
    require(fuzz::sameJson(stored, config.config), "the settings file holds the settings map");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::RunFolder folder;
    Channel channel(folder.path() / "marvolt.conf");

    std::string_view script(reinterpret_cast<const char*>(data), size);
    while (!script.empty()) {
        const std::size_t end = script.find('\n');
        const std::string_view line = script.substr(0, end);
        script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
        if (line.empty()) continue;

        const char step = line.front();
        const std::size_t k = line.size() > 1 ? static_cast<unsigned char>(line[1]) % 4 : 0;
        if (step >= '0' && step <= '3') {
            channel.connections[step - '0'].handler->onMessage(line.substr(1));
        } else if (step == 'c') {
            channel.connections[k].transport->gone = true;
            channel.connections[k].handler->onClose();
            channel.open(k);
        } else if (step == 'x') {
            channel.connections[k].transport->gone = true;
        } else if (step == 't') {
            channel.periodicTasks();
        } else if (step == 'a') {
            channel.clock.current += days{100};
        }
        requireFileHoldsMap(channel.config);
    }
    return 0;
}
