#pragma once

#include <boost/json/fwd.hpp>

#include <cstddef>
#include <string>

namespace marvolt::settings {

/// Writes a JSON value in the settings file form: four-space indentation, pure ASCII with
/// lower-case \u escapes, shortest round-trip floats, no final line feed. Throws
/// std::invalid_argument for a number that is not finite or text that is not valid UTF-8.
std::string writeSettingsText(const boost::json::value& value);

/// Whether value, written in the settings file form at the given nesting depth (1 for a
/// setting), takes at most maxBytes. Stops counting once past maxBytes.
bool fitsSettingsText(const boost::json::value& value, std::size_t depth, std::size_t maxBytes);

/// Writes one floating-point number as the settings file shows it (1500.0, 1e-05, 1e+16);
/// throws std::invalid_argument for infinity and NaN.
std::string writeSettingsDouble(double number);

}  // namespace marvolt::settings
