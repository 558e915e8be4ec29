#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvolt::access {

/// The file that keeps the displays' identities: beside the settings file, named after it.
std::string keptIdentitiesPath(const std::string& settingsPath);

/// Whether text can be a display's proof: 16 to 128 characters of URL-safe base64.
bool isProofText(std::string_view text);

/// What a display's identity says of a presented proof.
enum class ProofCheck {
    Proven,     ///< the proof is the one the handle was registered with
    Unclaimed,  ///< the handle is kept from before displays had proofs: the first proof takes it
    Unknown,    ///< no display has this handle
    Refused,    ///< the handle belongs to a display with another proof (or none was presented)
};

/// The displays known across restarts: each by its public handle (its record's id, what lists
/// show) with the digest of a secret proof that only its page holds, and when it was last seen.
/// A display that proves its handle gets its record back, after a restart too; nobody else
/// can take it. Kept in a file beside the settings file, proofs as digests only. Used on the
/// event-loop thread only.
class DisplayIdentities {
public:
    /// Replaces a file's content (for a file only this user may read).
    using Write = std::function<void(const std::string& path, std::string content)>;
    using Seconds = std::int64_t;  ///< seconds since the epoch, of the server's clock

    /// Identities kept in file (empty: in memory only), at most most of them (past that, the
    /// one seen longest ago goes), written with write.
    DisplayIdentities(std::string file, std::size_t most, Write write);

    /// Reads the file (at start); a file that cannot be read gives none.
    void load();
    /// What handle's identity says of proof (empty: none presented).
    ProofCheck check(std::string_view handle, std::string_view proof) const;
    /// handle belongs to the display with proof from now on; seen at now.
    void remember(const std::string& handle, std::string_view proof, Seconds now);
    /// Keeps handle, unknown so far, for the first display that proves it (a display of an
    /// earlier version, whose choices are kept under that handle); seen at now.
    void keepUnclaimed(const std::string& handle, Seconds now);
    /// handle's display was seen at now (written at most once an hour).
    void seen(const std::string& handle, Seconds now);
    /// Forgets handle; false when it was not known.
    bool forget(const std::string& handle);
    /// Forgets the identities not seen since now minus keep; gives their handles.
    std::vector<std::string> expire(Seconds now, Seconds keep);
    /// Writes the file with write from now on.
    void writeWith(Write write) { write_ = std::move(write); }
    /// The place of handle's display among those known: the order they first came in (lower
    /// first); empty when unknown.
    std::optional<std::uint64_t> order(std::string_view handle) const;
    /// How many identities are kept.
    std::size_t size() const { return known_.size(); }

private:
    struct Identity {
        std::string digest;  // empty: unclaimed
        Seconds seen = 0;
        std::uint64_t order = 0;  // the order displays first came in
    };
    void makeRoom();
    void save();

    std::string file_;
    std::size_t most_;
    Write write_;
    std::map<std::string, Identity, std::less<>> known_;
    std::uint64_t nextOrder_ = 1;
};

}  // namespace marvolt::access
