#include "marvolt/settings/SettingsWriter.hpp"

#include "marvolt/settings/Config.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <thread>
#include <utility>

namespace marvolt::settings {

namespace asio = boost::asio;
namespace json = boost::json;

SettingsWriter::SettingsWriter(Config& config, asio::io_context& loop, std::chrono::milliseconds testDelay, Write write)
    : config_(config),
      loop_(&loop),
      testDelay_(testDelay),
      write_(write ? std::move(write) : Write(&Config::save)),
      thread_(std::in_place, 1),
      lastWritten_(std::make_shared<const json::object>(config.config))
{}

SettingsWriter::SettingsWriter(Config& config)
    : config_(config), lastWritten_(std::make_shared<const json::object>(config.config))
{}

SettingsWriter::~SettingsWriter()
{
    if (thread_) {
        thread_->join();
    }
}

void SettingsWriter::save(Done done)
{
    if (!thread_) {
        bool saved = true;
        try {
            config_.saveConfigFile();
        } catch (...) {
            saved = false;  // whatever went wrong, the file does not hold the settings
        }
        ++finished_;
        done(saved);
        return;
    }
    waiting_.push_back(std::move(done));
    if (!writing_) {
        startWrite();
    }
}

const json::object& SettingsWriter::settingsToTell() const
{
    return writing_ ? *lastWritten_ : config_.config;
}

void SettingsWriter::startWrite()
{
    writing_ = true;
    std::vector<Done> answered = std::exchange(waiting_, {});
    // A copy for the writing thread; the loop goes on changing the settings meanwhile.
    auto settings = std::make_shared<const json::object>(config_.config);
    // The loop has work until the answer is back.
    asio::post(*thread_, [this, settings, answered = std::move(answered), path = config_.configFile, delay = testDelay_,
                          write = write_, work = asio::make_work_guard(*loop_)]() mutable {
        if (delay.count() > 0) {
            std::this_thread::sleep_for(delay);
        }
        bool saved = path.has_value();
        if (saved) {
            try {
                write(*path, *settings);
            } catch (...) {
                saved = false;  // out of memory as well as a full disk: reported, never fatal
            }
        }
        asio::post(*loop_, [this, saved, settings, answered = std::move(answered)]() mutable {
            finishWrite(saved, std::move(settings), std::move(answered));
        });
        work.reset();
    });
}

void SettingsWriter::finishWrite(bool saved, std::shared_ptr<const json::object> written, std::vector<Done> answered)
{
    writing_ = false;
    ++finished_;
    // After a failed save the settings in memory are what the displays are told of.
    lastWritten_ = saved ? std::move(written) : std::make_shared<const json::object>(config_.config);
    // Requests made during this write wait for the next one.
    if (!waiting_.empty()) {
        // Started before the callbacks run, so settingsToTell still gives them lastWritten_ and
        // not the newer changes that wait to be saved.
        startWrite();
    }
    for (Done& done : answered) {
        done(saved);
    }
}

}  // namespace marvolt::settings
