#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marvolt::access {

/// Makes libsodium ready for use; safe to call again. Throws std::runtime_error.
void readySodium();

/// bytes random bytes as URL-safe base64 without padding: fit for a link and a header.
std::string randomSecret(std::size_t bytes);

/// The digest of a random secret (BLAKE2b-256, hexadecimal), to keep in place of the secret.
/// Fit only for secrets too long to guess; a key a person chose needs hashKey.
std::string secretDigest(std::string_view secret);

}  // namespace marvolt::access
