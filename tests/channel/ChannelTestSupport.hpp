#pragma once

#include "marvolt/channel/Broadcasts.hpp"
#include "marvolt/channel/Hub.hpp"
#include "marvolt/channel/MarvoltSocketHandler.hpp"
#include "marvolt/registry/Connection.hpp"
#include "marvolt/core/UtcClock.hpp"
#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/registry/ClientList.hpp"
#include "marvolt/settings/Config.hpp"
#include "marvolt/settings/SettingsWriter.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace marvolt::channel::testing {

namespace json = boost::json;
using namespace std::chrono;
using core::Instant;

using Events = std::vector<std::string>;

/// The replies to a display's init, in order.
inline const Events kRegistrationReplies{"time-sync", "client-settings", "config", "clients", "ipaddresses"};

/// A clock that stands still until a test moves it, or moves by step after each reading.
class FakeUtcClock final : public core::UtcClock {
public:
    explicit FakeUtcClock(Instant start) : current(start) {}
    Instant now() const override
    {
        const Instant reading = current;
        current += step;
        return reading;
    }
    mutable Instant current;
    microseconds step{0};
};

/// One message as a display would have received it.
struct Received {
    std::string event;
    json::value data;
};

/// A message sink that decodes and records every message written on it, until it is closed.
class RecordingSink final : public registry::MessageSink {
public:
    bool send(registry::EventName event, registry::SharedText text) override
    {
        if (!open) {
            return false;
        }
        const json::value decoded = json::parse(*text);
        const json::object& envelope = decoded.as_object();
        // The envelope is exactly {"event", "data"}, in this order, and names its event.
        EXPECT_EQ(envelope.size(), 2u) << *text;
        EXPECT_EQ(envelope.begin()->key(), "event") << *text;
        EXPECT_EQ(envelope.at("event"), json::value(event.text())) << *text;
        received.push_back({std::string(event.text()), envelope.at("data")});
        texts.push_back(text);
        return true;
    }

    bool open = true;
    std::vector<Received> received;
    std::vector<registry::SharedText> texts;
};

/// One display's end of the channel: what it sends in and what it has received.
struct Display {
    std::shared_ptr<RecordingSink> transport;
    std::shared_ptr<MarvoltSocketHandler> handler;

    void send(std::string_view message) const { handler->onMessage(message); }
    void send(std::string_view event, const json::value& data) const
    {
        send(json::serialize(json::object{{"event", event}, {"data", data}}));
    }

    std::vector<std::string> events() const
    {
        std::vector<std::string> names;
        for (const Received& message : transport->received) {
            names.push_back(message.event);
        }
        return names;
    }
    const Received& last() const { return transport->received.back(); }
    void forget() const
    {
        transport->received.clear();
        transport->texts.clear();
    }
    const std::string& id() const { return handler->connectionId(); }
};

/// The shared state of the channel with a settings file in a fresh folder.
class ChannelTest : public ::testing::Test {
protected:
    static constexpr Instant kStart = Instant{sys_days{2026y / June / 15}} + 12h + 30min + 250us;

    ChannelTest()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        folder =
            std::filesystem::temp_directory_path() / ("marvolt-channel-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        config.configFile = (folder / "marvolt.conf").string();
        // Connections here act at once; they start with the whole burst (as one that has been
        // open a while), so that only the tests of the budget meet it.
        limits.broadcastStart = limits.broadcastBurst;
    }
    ~ChannelTest() override { std::filesystem::remove_all(folder); }

    Display connect(std::string peer = "10.0.0.5")
    {
        Display display{std::make_shared<RecordingSink>(), nullptr};
        display.handler = std::make_shared<MarvoltSocketHandler>(hub, display.transport, std::move(peer));
        display.handler->open();
        displays.push_back(display);
        return display;
    }

    /// Clears what every display has received so far.
    void forgetAll() const
    {
        for (const Display& display : displays) {
            display.forget();
        }
    }

    /// A connection that has registered with init; what any display received is forgotten.
    Display registered(std::string peer = "10.0.0.5", std::string_view settings = R"({"id":null})")
    {
        Display display = connect(std::move(peer));
        display.send("init", json::parse(settings));
        forgetAll();
        return display;
    }

    registry::Client& recordOf(const Display& display) const
    {
        registry::Client* client = clientList.getClientBySocketId(display.id());
        EXPECT_NE(client, nullptr);
        return *client;
    }

    std::string settingsFileText() const
    {
        std::ifstream in(*config.configFile);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    std::filesystem::path folder;
    std::vector<Display> displays;
    FakeUtcClock clock{kStart};
    settings::Config config{"1.1.0"};
    registry::ClientList clientList{clock};
    std::vector<std::string> hostAddresses{"192.168.1.20", "10.0.0.3"};
    int hostAddressReads = 0;
    boost::asio::io_context loop;
    limits::ServerLimits limits;
    settings::SettingsWriter writer{config};
    Broadcasts broadcasts{loop, limits.mergedBroadcastTime};
    Hub hub{config,
            clientList,
            clock,
            [this] {
                ++hostAddressReads;
                return hostAddresses;
            },
            writer,
            broadcasts,
            limits};
};

}  // namespace marvolt::channel::testing
