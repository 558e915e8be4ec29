/*
 * Settles which operator key a run starts with, by trying the sources in a fixed order: the key
 * variable, the key file variable, then the kept file. Keys from the environment arrive as plain
 * text and go through plainKey, which checks them and pairs them with a hash; the kept file holds
 * a hash already. Failures on the way are turned into KeySettingError, with the source named in
 * the message.
 */
#include "marvolt/access/KeySetting.hpp"

#include "marvolt/settings/SettingsFile.hpp"

#include <sodium.h>

#include <exception>

namespace marvolt::access {

namespace {

constexpr std::string_view kKeyVariable = "MARVOLT_OPERATOR_KEY";
constexpr std::string_view kKeyFileVariable = "MARVOLT_OPERATOR_KEY_FILE";

std::optional<std::string> readFile(const std::string& path, const std::string& what)
{
    try {
        return settings::readSettingsFile(path);
    } catch (const std::exception& error) {
        throw KeySettingError("cannot read " + what + ": " + error.what());
    }
}

OperatorKey plainKey(std::string text, std::string_view from, std::string_view boundHash)
{
    // The message names the source but not the key, and the refused text is wiped before the
    // throw.
    if (const std::optional<std::string> problem = keyProblem(text)) {
        sodium_memzero(text.data(), text.size());
        throw KeySettingError(*problem + " (" + std::string(from) + ")");
    }
    try {
        return OperatorKey::plainWithHash(std::move(text), boundHash);
    } catch (const std::exception& error) {
        throw KeySettingError(std::string(from) + ": " + error.what());
    }
}

}  // namespace

// The order matters: "key\r\n" loses the newline, then the carriage return. Only one line end
// goes, so "key\n\n" keeps a newline.
std::string withoutLineEnd(std::string text)
{
    if (text.ends_with('\n')) text.pop_back();
    if (text.ends_with('\r')) text.pop_back();
    return text;
}

std::string keptKeyPath(const std::string& settingsPath)
{
    return settingsPath + ".operator-key";
}

KeySetting readKeySetting(const char* keyText, const char* keyFile, const std::string& keptFile,
                          std::string_view boundHash)
{
    // Set means not null: a variable set to an empty text counts too, and does not fall through to
    // the next source.
    if (keyText != nullptr && keyFile != nullptr) {
        throw KeySettingError("set only one of " + std::string(kKeyVariable) + " and " + std::string(kKeyFileVariable));
    }
    if (keyText != nullptr) return {plainKey(keyText, kKeyVariable, boundHash), KeySource::Environment};
    if (keyFile != nullptr) {
        const std::string what = std::string(kKeyFileVariable) + " \"" + keyFile + "\"";
        if (*keyFile == '\0') throw KeySettingError(std::string(kKeyFileVariable) + " names no file");
        std::optional<std::string> text = readFile(keyFile, what);
        // A key file that was asked for must exist, whereas a missing kept file below just means
        // that no key was chosen.
        if (!text) throw KeySettingError("cannot read " + what + ": no such file");
        return {plainKey(withoutLineEnd(std::move(*text)), kKeyFileVariable, boundHash), KeySource::Environment};
    }
    std::optional<std::string> kept = readFile(keptFile, "the kept operator key \"" + keptFile + "\"");
    if (!kept) return {};
    std::string hash = withoutLineEnd(std::move(*kept));
    // Stops the start rather than running on without a key, which would make everyone an operator.
    if (!isKeyHash(hash)) {
        throw KeySettingError("the kept operator key \"" + keptFile +
                              "\" holds no key hash; remove the file to run without an operator key");
    }
    return {OperatorKey::hashed(std::move(hash)), KeySource::KeptFile};
}

}  // namespace marvolt::access
