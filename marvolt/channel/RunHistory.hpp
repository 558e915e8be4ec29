#pragma once

#include <boost/json/object.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace marvolt::channel {

/// The file that keeps the running states before the last actions: beside the settings file,
/// named after it.
std::string keptHistoryPath(const std::string& settingsPath);

/// The running states (the schedule's "run", as stored) before the last transport and timer
/// actions, newest last, so that Undo can go back one by one. Kept in a file beside the
/// settings file, so that a restart keeps them. Used on the event-loop thread only.
class RunHistory {
public:
    /// Replaces a file's content.
    using Write = std::function<void(const std::string& path, std::string content)>;

    /// At most most states, kept in file (empty: in memory only), written with write.
    RunHistory(std::string file, std::size_t most, Write write);

    /// Reads the file (at start); a file that cannot be read gives none.
    void load();
    /// Writes the file with write from now on.
    void writeWith(Write write) { write_ = std::move(write); }

    /// Keeps run as the state before an action; past the most, the oldest goes.
    void keep(boost::json::object run);
    /// The state before the last action kept, taken off; empty when there is none.
    std::optional<boost::json::object> takeLast();
    /// Forgets the states whose running item is not among ids (after an edit of the items).
    void keepOnlyItems(const std::vector<std::string>& ids);
    std::size_t size() const { return runs_.size(); }

private:
    void save();

    std::string file_;
    std::size_t most_;
    Write write_;
    std::deque<boost::json::object> runs_;
};

}  // namespace marvolt::channel
