#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace marvolt::access {

/// The file that keeps the pages' tokens: beside the settings file, named after it.
std::string keptTokensPath(const std::string& settingsPath);

/// The hash of the key that the tokens in file were given under; empty when there is none (no
/// file, no such line, a file that cannot be read).
std::string tokensKeyHashOrNone(const std::string& file);

/// The tokens pages were given in exchange for the operator key or a link code: a page presents
/// its token on later visits instead of the key, so that the key stays out of links and browser
/// histories. Kept as digests in a file beside the settings file, with the hash of the key they
/// were given under; a token counts only under that key. Used on the event-loop thread only.
class PageTokens {
public:
    /// Replaces a file's content (for a file only this user may read).
    using Write = std::function<void(const std::string& path, std::string content)>;

    /// Tokens kept in file (empty: kept in memory only), at most most of them, written with write.
    PageTokens(std::string file, std::size_t most, Write write);

    /// Takes the tokens of the file when they were given under keyHash, the hash of the key now
    /// set; a file that cannot be read or was written under another key gives none.
    void load(const std::string& keyHash);
    /// A new token; past most tokens the oldest stops counting.
    std::string issue();
    /// Whether token is one of the tokens given under the key now set.
    bool holds(std::string_view token) const;
    /// Forgets every token: the key is now the one of keyHash (empty: none).
    void rebind(std::string keyHash);
    /// Writes the file with write from now on.
    void writeWith(Write write) { write_ = std::move(write); }
    /// How many tokens count.
    std::size_t size() const { return digests_.size(); }

private:
    void save();

    std::string file_;
    std::size_t most_;
    Write write_;
    std::string keyHash_;
    std::deque<std::string> digests_;  // oldest first
};

}  // namespace marvolt::access
