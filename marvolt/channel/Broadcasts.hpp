#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace marvolt::channel {

struct Hub;

/// The state that goes to every display: "clients", "config", "time-sync", "schedule".
enum class Shared { Clients, Config, TimeSync, Schedule };

/// Sends the current state of what to every connected display (the schedule to all but the
/// records of the connection whose id is skipSocketId). Settings go out as the file holds
/// them (SettingsWriter::settingsToTell).
void broadcastNow(Hub& hub, Shared what, const std::string& skipSocketId = {});

/// The broadcasts that do not go out at once. A change that waits for its save gets a number,
/// and only the latest change's save sends: the earlier ones are covered by it. A connection
/// past its budget has its broadcasts merged: each kind goes out once at the end of the
/// period, with the state of that moment.
class Broadcasts {
public:
    /// Merged broadcasts go out once per period, on loop.
    Broadcasts(boost::asio::io_context& loop, std::chrono::milliseconds period);

    /// Numbers a change of what.
    std::uint64_t numberChange(Shared what) { return ++latest_[index(what)]; }
    /// Whether change number is still the latest of what.
    bool isLatest(Shared what, std::uint64_t number) const { return latest_[index(what)] == number; }

    /// Sends what at the end of the period, merged with the other requests for it; the
    /// schedule then skips the records of the last connection that asked (its sender).
    void merge(Hub& hub, Shared what, std::string skipSocketId = {});

private:
    static std::size_t index(Shared what) { return static_cast<std::size_t>(what); }
    void flush(Hub& hub);

    boost::asio::steady_timer timer_;
    std::chrono::milliseconds period_;
    std::array<std::uint64_t, 4> latest_{};
    std::array<bool, 4> pending_{};
    std::string scheduleSkip_;
    bool armed_ = false;
};

}  // namespace marvolt::channel
