/*
 * Checks candidates against one operator key by two ways: a keyed digest that is quick to compare,
 * and an Argon2id hash that is slow to verify. Each made object draws its own random digest key,
 * so a digest has meaning only beside the digest key it was computed under, and a move carries
 * both. A key held as a hash starts on the slow way, and its first match stores the digest that
 * later checks use.
 */
#include "marvolt/access/OperatorKey.hpp"

#include "marvolt/access/Secrets.hpp"

#include <sodium.h>

#include <cstring>

namespace marvolt::access {

namespace {

/// Characters of UTF-8 text: every byte but the continuation bytes starts one.
std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text) {
        // The top two bits of a continuation byte are 10. For the two bytes C3 A9 of one accented
        // letter, C3 & C0 is C0 and counts, while A9 & C0 is 80 and does not.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace

std::optional<std::string> keyProblem(std::string_view text)
{
    if (text.empty()) return "the operator key is empty";
    if (characterCount(text) < kShortestKey) {
        return "the operator key is shorter than " + std::to_string(kShortestKey) + " characters";
    }
    return std::nullopt;
}

std::string hashKey(std::string_view key)
{
    readySodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, key.data(), key.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw std::runtime_error("cannot hash the operator key (out of memory)");
    }
    return hash;
}

bool isKeyHash(std::string_view text)
{
    constexpr std::string_view prefix = crypto_pwhash_STRPREFIX;
    // The size must leave room for the terminator, and a NUL inside would end the C string early,
    // so that just its first part would be judged.
    if (!text.starts_with(prefix) || text.size() >= crypto_pwhash_STRBYTES ||
        text.find('\0') != std::string_view::npos) {
        return false;
    }
    // libsodium reads the whole form (its parameters, salt and hash): -1 for one it cannot.
    readySodium();
    const std::string terminated(text);
    // A result of 1, for a hash made at another cost, still counts as a hash.
    return crypto_pwhash_str_needs_rehash(terminated.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

OperatorKey OperatorKey::plain(std::string key)
{
    readySodium();
    OperatorKey made;
    randombytes_buf(made.digestKey_.data(), made.digestKey_.size());
    made.known_ = made.digestOf(key);
    sodium_memzero(key.data(), key.size());
    return made;
}

OperatorKey OperatorKey::plainWithHash(std::string key, std::string_view earlierHash)
{
    const std::string earlier(earlierHash);
    // The form is checked before the slow verification, and the hash is settled before key is
    // moved from.
    std::string hash = isKeyHash(earlier) && hashMatches(earlier, key) ? earlier : hashKey(key);
    OperatorKey made = plain(std::move(key));
    made.hash_ = std::move(hash);
    return made;
}

bool OperatorKey::hashMatches(const std::string& hash, std::string_view candidate)
{
    readySodium();
    return crypto_pwhash_str_verify(hash.c_str(), candidate.data(), candidate.size()) == 0;
}

OperatorKey OperatorKey::hashed(std::string hash)
{
    readySodium();
    OperatorKey made;
    randombytes_buf(made.digestKey_.data(), made.digestKey_.size());
    made.hash_ = std::move(hash);
    return made;
}

OperatorKey::OperatorKey(OperatorKey&& other) noexcept
    : digestKey_(other.digestKey_), known_(other.known_), hash_(std::move(other.hash_))
{
    // The source gives up its digest together with the digest key, as one is useless without the
    // other.
    sodium_memzero(other.digestKey_.data(), other.digestKey_.size());
    other.known_.reset();
}

OperatorKey& OperatorKey::operator=(OperatorKey&& other) noexcept
{
    if (this != &other) {
        digestKey_ = other.digestKey_;
        known_ = other.known_;
        hash_ = std::move(other.hash_);
        sodium_memzero(other.digestKey_.data(), other.digestKey_.size());
        other.known_.reset();
    }
    return *this;
}

OperatorKey::~OperatorKey()
{
    sodium_memzero(digestKey_.data(), digestKey_.size());
}

OperatorKey::Digest OperatorKey::digestOf(std::string_view text) const
{
    Digest digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                       digestKey_.data(), digestKey_.size());
    return digest;
}

bool OperatorKey::matches(std::string_view candidate)
{
    const Digest digest = digestOf(candidate);
    // Once a digest is known it decides alone; the hash is not tried after a mismatch.
    if (known_) return sodium_memcmp(digest.data(), known_->data(), digest.size()) == 0;
    if (hash_.empty()) return false;
    if (!hashMatches(hash_, candidate)) return false;
    known_ = digest;
    return true;
}

}  // namespace marvolt::access
