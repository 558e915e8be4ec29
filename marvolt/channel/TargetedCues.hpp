#pragma once

#include <boost/json/object.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace marvolt::channel {

/// The file that keeps the messages and blackouts meant for some displays only: beside the
/// settings file, named after it.
std::string keptCuesPath(const std::string& settingsPath);

/// A message shown to some displays.
struct TargetedMessage {
    std::string text;
    bool blink = false;

    bool operator==(const TargetedMessage&) const = default;
};

/// What applies to one display of the targeted cues.
struct CuesFor {
    std::optional<TargetedMessage> message;
    bool blackout = false;

    bool operator==(const CuesFor&) const = default;
};

/// The messages and blackouts meant for chosen roles or displays, never part of the schedule
/// that every display receives. Each target (a role or a display's handle) has at most one
/// message; a display sees the one for its handle before the one for its role. Kept in a file
/// beside the settings file, so that a restart keeps them. Used on the event-loop thread only.
class TargetedCues {
public:
    /// Replaces a file's content.
    using Write = std::function<void(const std::string& path, std::string content)>;

    /// Cues kept in file (empty: in memory only) for at most most targets, written with write.
    TargetedCues(std::string file, std::size_t most, Write write);

    /// Reads the file (at start); a file that cannot be read gives none.
    void load();
    /// Writes the file with write from now on.
    void writeWith(Write write) { write_ = std::move(write); }

    /// Shows message to each of targets instead of what each had; false when that would keep
    /// more targets than allowed (nothing changes then).
    bool showMessage(const std::vector<std::string>& targets, const TargetedMessage& message);
    /// Takes the message of each of targets away.
    void hideMessage(const std::vector<std::string>& targets);
    /// Whether each of targets has a message.
    bool allHaveMessage(const std::vector<std::string>& targets) const;
    /// Blacks out targets, or ends their blackout; false as for showMessage.
    bool setBlackout(const std::vector<std::string>& targets, bool on);
    /// Whether each of targets is blacked out.
    bool allBlackedOut(const std::vector<std::string>& targets) const;
    /// Forgets what was meant for the displays of handles (forgotten displays).
    void forget(const std::vector<std::string>& handles);

    /// What applies to the display with handle and role (empty: none).
    CuesFor resolve(std::string_view handle, std::string_view role) const;
    /// All of it, for the operators: {"messages": [{"to", "text", "blink"}], "blackout": [target]}.
    boost::json::object listed() const;
    /// Whether nothing is targeted.
    bool empty() const { return messages_.empty() && blackout_.empty(); }
    /// Counts the changes, so that what was told can be compared.
    std::size_t changes() const { return changes_; }

private:
    std::size_t targetsAfter(const std::vector<std::string>& added, bool message) const;
    void changed();

    std::string file_;
    std::size_t most_;
    Write write_;
    std::map<std::string, TargetedMessage, std::less<>> messages_;
    std::set<std::string, std::less<>> blackout_;
    std::size_t changes_ = 0;
};

}  // namespace marvolt::channel
