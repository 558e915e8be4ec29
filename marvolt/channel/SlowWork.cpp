/*
 * Runs slow work on a one-thread pool and posts its outcome back to the loop, where the callback
 * runs.
 */
#include "marvolt/channel/SlowWork.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <utility>

namespace marvolt::channel {

namespace asio = boost::asio;

SlowWork::SlowWork(asio::io_context& loop) : loop_(loop) {}

SlowWork::~SlowWork()
{
    // Pieces still queued are run too, and they use loop_, so the loop must outlive this object.
    thread_.join();
}

void SlowWork::run(std::function<void()> work, std::function<void(std::exception_ptr)> done)
{
    // The loop has work until the answer is back.
    asio::post(thread_,
               [this, work = std::move(work), done = std::move(done), guard = asio::make_work_guard(loop_)]() mutable {
                   std::exception_ptr failure;
                   try {
                       work();
                   } catch (...) {
                       failure = std::current_exception();  // reported to done, on the loop
                   }
                   asio::post(loop_, [done = std::move(done), failure] { done(failure); });
                   // Let go only after the answer is posted, so the loop cannot run out of work in
                   // between.
                   guard.reset();
               });
}

}  // namespace marvolt::channel
