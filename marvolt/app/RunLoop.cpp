/*
 * Turns whatever escapes a handler into LoopFailure, so one catch clause in the caller covers it.
 */
#include "marvolt/app/RunLoop.hpp"

#include <exception>

namespace marvolt::app {

void runLoop(boost::asio::io_context& loop)
{
    try {
        loop.run();
    } catch (const std::exception& error) {
        throw LoopFailure(error.what());
    } catch (...) {
        throw LoopFailure("unknown exception");
    }
}

}  // namespace marvolt::app
