/*
 * Draws random secrets and digests secrets, both as text that fits on one line; the functions
 * start libsodium themselves, so callers need no order of calls.
 */
#include "marvolt/access/Secrets.hpp"

#include <sodium.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace marvolt::access {

void readySodium()
{
    if (sodium_init() < 0) throw std::runtime_error("cannot start libsodium");
}

std::string randomSecret(std::size_t bytes)
{
    readySodium();
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    std::string text(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), raw.data(), raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(raw.data(), raw.size());
    // The encoded length includes the terminating NUL, which is cut off here: 32 bytes need 44
    // characters of room and leave a text of 43.
    text.resize(text.find('\0'));
    return text;
}

std::string secretDigest(std::string_view secret)
{
    readySodium();
    std::array<unsigned char, 32> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(secret.data()),
                       secret.size(), nullptr, 0);
    // sodium_bin2hex also writes a NUL, so 32 bytes need 65 characters until pop_back.
    std::string text(digest.size() * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), digest.data(), digest.size());
    text.pop_back();
    return text;
}

}  // namespace marvolt::access
