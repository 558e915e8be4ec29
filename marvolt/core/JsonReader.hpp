#pragma once

#include <boost/json/value.hpp>

#include <cstddef>
#include <string_view>

namespace marvolt::core {

/// Deepest nesting of arrays and objects that readJson accepts by default.
inline constexpr std::size_t kDefaultMaxJsonDepth = 64;

/// Parses one JSON text exactly: every number keeps its kind (integer or floating point)
/// and every floating-point number is read back to the very double its text names.
/// Throws boost::system::system_error for text that is not exactly one JSON value,
/// for nesting deeper than maxDepth, and for numbers that are not finite.
boost::json::value readJson(std::string_view text, std::size_t maxDepth = kDefaultMaxJsonDepth);

}  // namespace marvolt::core
