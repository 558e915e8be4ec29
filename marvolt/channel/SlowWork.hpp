#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <exception>
#include <functional>

namespace marvolt::channel {

/// Work too slow for the event loop (hashing a key): done on a thread of its own, one piece at
/// a time in the order given, and answered on the loop, as the settings writer does its
/// writes. Used from the loop's thread.
class SlowWork {
public:
    /// Answers on loop.
    explicit SlowWork(boost::asio::io_context& loop);
    /// Waits for the work in progress.
    ~SlowWork();
    SlowWork(const SlowWork&) = delete;
    SlowWork& operator=(const SlowWork&) = delete;

    /// Runs work on the worker, then done on the loop with what work threw (null: nothing).
    void run(std::function<void()> work, std::function<void(std::exception_ptr)> done);

private:
    boost::asio::io_context& loop_;
    boost::asio::thread_pool thread_{1};
};

}  // namespace marvolt::channel
