/*
 * Decodes UTF-8 strictly, one code point at a time. Both public functions rest on decode, which
 * signals bad bytes with a marker value; one turns it into false, the other into an exception.
 */
#include "marvolt/settings/Utf8.hpp"

#include <stdexcept>

namespace marvolt::settings {

namespace {

// Lies above 0x10FFFF, so no decoded code point can equal it.
constexpr char32_t kMalformed = 0xFFFFFFFF;

// The code point at text[position], or kMalformed; moves position past it on success.
char32_t decode(std::string_view text, std::size_t& position)
{
    const auto byteAt = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byteAt(position);
    if (lead < 0x80) {
        ++position;
        return lead;
    }
    std::size_t length = 0;
    char32_t codePoint = 0;
    // The least code point that needs the sequence's length; a lower result is overlong, as C0 80
    // would be for zero.
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return kMalformed;
    }
    // Checked before the loop, so a sequence cut off at the end is not read past the text.
    if (text.size() - position < length) {
        return kMalformed;
    }
    for (std::size_t index = 1; index < length; ++index) {
        const unsigned char next = byteAt(position + index);
        if ((next & 0xC0) != 0x80) {
            return kMalformed;
        }
        // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return kMalformed;
    }
    position += length;
    return codePoint;
}

}  // namespace

bool isValidUtf8(std::string_view text)
{
    std::size_t position = 0;
    while (position < text.size()) {
        if (decode(text, position) == kMalformed) {
            return false;
        }
    }
    return true;
}

// The position must lie inside the text, since decode reads the lead byte unchecked.
char32_t nextCodePoint(std::string_view text, std::size_t& position)
{
    const char32_t codePoint = decode(text, position);
    if (codePoint == kMalformed) {
        throw std::invalid_argument("text is not valid UTF-8");
    }
    return codePoint;
}

}  // namespace marvolt::settings
