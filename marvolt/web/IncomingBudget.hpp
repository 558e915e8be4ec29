#pragma once

#include <cstddef>

namespace marvolt::web {

/// The bytes that the unfinished incoming messages of all channel connections may hold
/// together. Runs on the event-loop thread only.
class IncomingBudget {
public:
    explicit IncomingBudget(std::size_t totalBytes) : total_(totalBytes) {}

    /// Takes bytes from the budget; false (and nothing taken) when they are not left.
    bool take(std::size_t bytes)
    {
        if (bytes > total_ - used_) {
            return false;
        }
        used_ += bytes;
        return true;
    }
    /// Gives back bytes taken earlier.
    void giveBack(std::size_t bytes) { used_ -= bytes; }

private:
    std::size_t total_;
    std::size_t used_ = 0;
};

}  // namespace marvolt::web
