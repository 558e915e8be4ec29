#pragma once

#include <boost/asio/io_context.hpp>

#include <stdexcept>
#include <string>

namespace marvolt::app {

/// The event loop ended on an exception from one of its handlers: the server stopped while
/// running (unlike a port that cannot be opened at start).
class LoopFailure : public std::runtime_error {
public:
    explicit LoopFailure(const std::string& what) : std::runtime_error(what) {}
};

/// Runs loop until it is stopped or out of work. Throws LoopFailure, naming the cause, when a
/// handler throws.
void runLoop(boost::asio::io_context& loop);

}  // namespace marvolt::app
