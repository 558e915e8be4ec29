#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace marvolt::channel {

struct Hub;

/// The state that goes to every display: "clients", "config", "time-sync", "schedule", and
/// "cues", where what applies to a display changed.
enum class Shared { Clients, Config, TimeSync, Schedule, Cues };

/// Sends the current state of what to every connected display (the schedule to all but the
/// records of the connection whose id is skipSocketId). Settings go out as the file holds
/// them (SettingsWriter::settingsToTell).
void broadcastNow(Hub& hub, Shared what, const std::string& skipSocketId = {});

/// The broadcasts that do not go out at once. A change waits for its save, and one write that
/// saves several changes of a kind sends that kind once, as written. A connection past its
/// budget has its broadcasts merged: each kind goes out once at the end of the period, with
/// the state of that moment.
class Broadcasts {
public:
    /// Merged broadcasts go out once per period, on loop.
    Broadcasts(boost::asio::io_context& loop, std::chrono::milliseconds period);

    /// Whether the broadcast of what after the write numbered write is still to be sent: true
    /// for the first change of what that the write answers, false for the others.
    bool firstAfterWrite(Shared what, std::uint64_t write)
    {
        return std::exchange(lastWrite_[index(what)], write) != write;
    }

    /// Sends what at the end of the period, merged with the other requests for it; the
    /// schedule then skips the records of the last connection that asked (its sender).
    void merge(Hub& hub, Shared what, std::string skipSocketId = {});

private:
    static std::size_t index(Shared what) { return static_cast<std::size_t>(what); }
    void flush(Hub& hub);

    boost::asio::steady_timer timer_;
    std::chrono::milliseconds period_;
    std::array<std::uint64_t, 5> lastWrite_{};
    std::array<bool, 5> pending_{};
    std::string scheduleSkip_;
    bool armed_ = false;
};

}  // namespace marvolt::channel
