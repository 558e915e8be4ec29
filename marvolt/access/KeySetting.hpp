#pragma once

#include "marvolt/access/OperatorKey.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace marvolt::access {

/// An operator key setting that stops the start: the message says what is wrong, never the key.
class KeySettingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Where the operator key came from.
enum class KeySource { None, Environment, KeptFile };

/// The operator key of this run, if any, and where it came from.
struct KeySetting {
    std::optional<OperatorKey> key;
    KeySource source = KeySource::None;
};

/// The text of a key file without one line end at its end ("\n" or "\r\n").
std::string withoutLineEnd(std::string text);

/// The file that keeps a key chosen on a page: beside the settings file, named after it.
std::string keptKeyPath(const std::string& settingsPath);

/// The key of MARVOLT_OPERATOR_KEY (keyText) or of the file MARVOLT_OPERATOR_KEY_FILE names
/// (keyFile; one line, its line end not part of the key); else the hash kept in keptFile;
/// else none. Null stands for an unset variable. A key of the environment keeps boundHash as
/// its hash when that is one of it (what an earlier run bound to the key), else gets a new
/// one. Throws KeySettingError for both variables set, an empty or short key, a key file that
/// cannot be read, or a kept file that holds no key hash.
KeySetting readKeySetting(const char* keyText, const char* keyFile, const std::string& keptFile,
                          std::string_view boundHash = {});

}  // namespace marvolt::access
