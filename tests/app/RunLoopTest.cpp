/*
 * Posts handlers to an io_context and checks how runLoop ends: it returns quietly once the work is
 * done, and turns whatever a handler throws into a LoopFailure that carries the cause.
 */
#include "marvolt/app/RunLoop.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace asio = boost::asio;
using marvolt::app::LoopFailure;
using marvolt::app::runLoop;

TEST(RunLoop, ReturnsWhenTheLoopRunsOutOfWork)
{
    asio::io_context loop;
    bool ran = false;
    // Posted work waits until the loop runs, so the flag can be set only inside runLoop.
    asio::post(loop, [&] { ran = true; });
    EXPECT_NO_THROW(runLoop(loop));
    EXPECT_TRUE(ran);
}

// A failing handler is a failure of the running server, whatever it throws: even a system
// error must not pass for a port that could not be opened.
TEST(RunLoop, AFailingHandlerBecomesALoopFailureNamingItsCause)
{
    struct Case {
        const char* name;
        std::function<void()> handler;
        std::string what;
    };
    // The wording of a system error depends on the platform, so the expected text comes from an
    // equal error object. The thrown int has no text, hence the fixed one.
    const Case cases[] = {
        {"runtime error", [] { throw std::runtime_error("deflate failed"); }, "deflate failed"},
        {"system error",
         [] { throw boost::system::system_error(make_error_code(boost::system::errc::address_in_use), "bind"); },
         boost::system::system_error(make_error_code(boost::system::errc::address_in_use), "bind").what()},
        {"not an exception class", [] { throw 7; }, "unknown exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asio::io_context loop;
        asio::post(loop, c.handler);
        try {
            runLoop(loop);
            // Without this, a runLoop that swallowed the exception would pass unnoticed.
            ADD_FAILURE() << "no failure reported";
        } catch (const boost::system::system_error&) {
            ADD_FAILURE() << "reported as a system error";
        } catch (const LoopFailure& failure) {
            EXPECT_EQ(failure.what(), c.what);
        }
    }
}
