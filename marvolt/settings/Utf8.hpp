#pragma once

#include <cstddef>
#include <string_view>

namespace marvolt::settings {

/// Whether text is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

/// Decodes the code point that starts at text[position] and moves position past it.
/// Throws std::invalid_argument when the bytes there are not well-formed UTF-8.
char32_t nextCodePoint(std::string_view text, std::size_t& position);

}  // namespace marvolt::settings
