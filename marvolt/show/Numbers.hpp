#pragma once

#include <boost/json/fwd.hpp>

#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace marvolt::show {

/// The text without the white space around it, as the page's trim() reads it (ASCII).
std::string_view trimmed(std::string_view text);

/// Whether a member is missing or null, which the page reads alike.
bool absent(const boost::json::value* value);

/// Rounds as the page's Math.round does: halves go up.
double roundHalfUp(double value);

/// A JSON number as a double; empty for anything else.
std::optional<double> numberOf(const boost::json::value& value);

/// A text read as the page's Number(text) reads it (trimmed; empty is 0; "0x" hex); empty when
/// it is no finite number.
std::optional<double> numberFromText(std::string_view text);

/// A setting that may hold anything: numbers and numeric texts up to bound either way, else
/// fallback.
double numberSetting(const boost::json::value* value, double fallback,
                     double bound = std::numeric_limits<double>::infinity());

/// The schedule offset setting in minutes: 0 unless a number within 7 days either way.
double offsetSetting(const boost::json::value* value);

/// The page's String(number): integers without a point, others in their shortest form.
std::string numberText(double value);

/// A whole number as an integer JSON value, any other as a double.
boost::json::value numberValue(double value);

}  // namespace marvolt::show
