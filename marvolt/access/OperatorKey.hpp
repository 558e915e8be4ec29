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
    /// A key held as its hash (a text that isKeyHash accepts).
    static OperatorKey hashed(std::string hash);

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
    /// The hash, for a key held as one; empty otherwise.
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
