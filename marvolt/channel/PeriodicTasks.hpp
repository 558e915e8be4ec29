#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace marvolt::channel {

struct Hub;

/// "time-sync" with the shared time to every connected display, one clock reading each.
void sendTimeSync(Hub& hub);
/// The stale-client sweep; "clients" to every connected display when it removed a record.
void cleanupDisconnectedClients(Hub& hub);
/// "ipaddresses" with the host address list to every connected display.
void sendMyIpAddressList(Hub& hub);

/// Repeating timers on the event loop; they stop with the loop or when this is destroyed.
class PeriodicTasks {
public:
    explicit PeriodicTasks(boost::asio::io_context& loop);
    ~PeriodicTasks();
    PeriodicTasks(const PeriodicTasks&) = delete;
    PeriodicTasks& operator=(const PeriodicTasks&) = delete;

    /// Runs task every period, first after one period; a task that throws is run again next time.
    void every(std::chrono::milliseconds period, std::function<void()> task);
    /// The three tasks of the channel: time sync (60 s), sweep (600 s), addresses (300 s).
    void startChannelTasks(Hub& hub);

private:
    struct Task;
    static void schedule(const std::shared_ptr<Task>& task);

    boost::asio::io_context& loop_;
    std::vector<std::shared_ptr<Task>> tasks_;
};

}  // namespace marvolt::channel
