/*
 * Settles the OSC key from the first source that serves: the given value, the kept file, or new
 * random bits that are written to that file before they are returned. A given key that is too
 * short ends in an error, whereas a kept one that is too short is replaced without a word.
 * Failures to read or write leave as KeySettingError with the path in the text.
 */
#include "marvolt/access/OscKey.hpp"

#include "marvolt/access/KeySetting.hpp"
#include "marvolt/settings/SettingsFile.hpp"

#include <sodium.h>

#include <array>
#include <exception>
#include <string_view>

namespace marvolt::access {

namespace {

/// 128 random bits as 32 hexadecimal digits.
std::string randomKey()
{
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes) {
        // The high half goes first: byte 0x3f gives 3 and then f, so 16 bytes make 32 digits.
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    sodium_memzero(bytes.data(), bytes.size());
    return text;
}

}  // namespace

std::string keptOscKeyPath(const std::string& settingsPath)
{
    return settingsPath + ".osc-key";
}

OscKey readOscKey(const char* given, const std::string& keptFile)
{
    if (sodium_init() < 0) throw KeySettingError("cannot start the key library");
    if (given != nullptr) {
        std::string text(given);
        if (text.size() < kShortestOscKey) {
            throw KeySettingError("MARVOLT_OSC_KEY has fewer than " + std::to_string(kShortestOscKey) + " characters");
        }
        return {text, OperatorKey::plain(text)};
    }
    std::optional<std::string> kept;
    try {
        kept = settings::readSettingsFile(keptFile);
    } catch (const std::exception& error) {
        throw KeySettingError("cannot read the kept OSC key \"" + keptFile + "\": " + error.what());
    }
    std::string text = kept ? withoutLineEnd(std::move(*kept)) : std::string();
    // A missing file has become an empty text by now, so it takes the same way as a kept key that
    // is too short.
    if (text.size() < kShortestOscKey) {
        text = randomKey();
        try {
            settings::writePrivateFile(keptFile, text + "\n");
        } catch (const std::exception& error) {
            throw KeySettingError("cannot keep the OSC key in \"" + keptFile + "\": " + error.what());
        }
    }
    return {text, OperatorKey::plain(text)};
}

}  // namespace marvolt::access
