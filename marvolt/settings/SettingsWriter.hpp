#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/json/object.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marvolt::settings {

class Config;

/// Saves the settings file off the event loop. A save request is answered once the file holds
/// the settings as they were at the request or later: while one write runs, the requests that
/// come in are gathered, and the next write takes the settings as they are then, with one
/// flush for all of them. Everything but the write itself runs on the event loop.
class SettingsWriter {
public:
    /// Answers after a save.
    using Done = std::function<void(bool saved)>;
    /// Writes settings to the file at path, throwing on failure (Config::save).
    using Write = std::function<void(const std::string& path, const boost::json::object& settings)>;

    /// Writes on a thread of its own and answers on loop. testDelay (tests only) makes every
    /// write wait that long first, as a slow disk would; write replaces Config::save in tests.
    SettingsWriter(Config& config, boost::asio::io_context& loop, std::chrono::milliseconds testDelay,
                   Write write = {});
    /// Writes at once on the calling thread, answering before save returns.
    explicit SettingsWriter(Config& config);
    /// Waits for the write in progress.
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    /// Saves the settings as they are now (or a later state); done tells whether it worked.
    void save(Done done);
    /// How many writes have finished; while answering a write, its number (from 1).
    std::uint64_t finishedWrites() const { return finished_; }
    /// What displays may be told of: while a save is pending, the settings as the file holds
    /// them (or as the last save left them); else the settings themselves.
    const boost::json::object& settingsToTell() const;

private:
    void startWrite();
    void finishWrite(bool saved, std::shared_ptr<const boost::json::object> written, std::vector<Done> answered);

    Config& config_;
    boost::asio::io_context* loop_ = nullptr;
    std::chrono::milliseconds testDelay_{0};
    Write write_;
    std::optional<boost::asio::thread_pool> thread_;
    std::shared_ptr<const boost::json::object> lastWritten_;
    std::vector<Done> waiting_;
    std::uint64_t finished_ = 0;
    bool writing_ = false;
};

}  // namespace marvolt::settings
