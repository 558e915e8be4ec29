#pragma once

#include "marvolt/access/OperatorKey.hpp"

#include <string>

namespace marvolt::access {

/// The fewest characters a key given in MARVOLT_OSC_KEY may have: OSC is checked without
/// slowing wrong keys, so guessing must be hopeless on its own.
inline constexpr std::size_t kShortestOscKey = 16;

/// The key that OSC messages carry while an operator key is set. It is long and random unless
/// given, and never the operator key itself, so that a sniffed OSC packet gives away nothing
/// else, and so that guessing it over forged packets is hopeless without any refusal.
struct OscKey {
    std::string text;   ///< shown to operator pages (never printed)
    OperatorKey check;  ///< compares a presented key in constant time
};

/// The file that keeps a generated OSC key: beside the settings file, named after it.
std::string keptOscKeyPath(const std::string& settingsPath);

/// The key of MARVOLT_OSC_KEY (given; null when unset), else the one kept in keptFile, else a
/// new one of 128 random bits, kept there (readable by this user alone). Throws
/// KeySettingError for a given key shorter than kShortestOscKey or a file that cannot be read
/// or written.
OscKey readOscKey(const char* given, const std::string& keptFile);

}  // namespace marvolt::access
