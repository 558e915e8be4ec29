#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace marvolt::access {

/// The fewest characters an operator key may have.
inline constexpr std::size_t kShortestKey = 8;

/// Why text cannot be an operator key (empty, fewer than kShortestKey characters), or nothing.
std::optional<std::string> keyProblem(std::string_view text);

/// The password hash of key (libsodium's crypto_pwhash_str, Argon2id, interactive cost).
/// Throws std::runtime_error when the hash cannot be made (out of memory).
std::string hashKey(std::string_view key);

/// Whether text has the form of a hash that hashKey makes.
bool isKeyHash(std::string_view text);

/// The operator key, held either as given (from the environment) or as its password hash
/// (chosen on a page and kept in a file). Never printed; compared in constant time.
class OperatorKey {
public:
    /// A key held as given.
    static OperatorKey plain(std::string key);
    /// A key held as given that also has a hash: earlierHash when that is a hash of key (so that
    /// what was bound to the key on an earlier run stays bound), else a new one. Slow (Argon2id).
    static OperatorKey plainWithHash(std::string key, std::string_view earlierHash);
    /// A key held as its hash (a text that isKeyHash accepts).
    static OperatorKey hashed(std::string hash);
    /// Whether candidate is the key whose hash is hash. Slow (Argon2id), and touches no key:
    /// made for a thread off the event loop.
    static bool hashMatches(const std::string& hash, std::string_view candidate);

    OperatorKey(OperatorKey&& other) noexcept;
    OperatorKey& operator=(OperatorKey&& other) noexcept;
    OperatorKey(const OperatorKey&) = delete;
    OperatorKey& operator=(const OperatorKey&) = delete;
    ~OperatorKey();

    /// Whether candidate is the key. Its length and content take no part in the time a wrong
    /// plain key takes; a hashed key is verified by libsodium (a key verified once is then
    /// recognised at once through a keyed digest of it).
    bool matches(std::string_view candidate);
    /// Whether matches() would hash the candidate slowly: a kept key that has not matched yet.
    bool checkIsSlow() const { return !known_ && !hash_.empty(); }
    /// Takes candidate as the key from now on, checked at once: hashMatches said it is.
    void noteMatched(std::string_view candidate) { known_ = digestOf(candidate); }
    /// The hash of the key (what is bound to the key names it by this); empty for a key held
    /// as given without one.
    const std::string& hash() const { return hash_; }

private:
    using Digest = std::array<unsigned char, 32>;
    OperatorKey() = default;
    Digest digestOf(std::string_view text) const;

    std::array<unsigned char, 32> digestKey_{};  // a random key of this run for the digests
    std::optional<Digest> known_;                // the digest of the key as given, or as verified
    std::string hash_;
};

}  // namespace marvolt::access
