#pragma once

#include <boost/json/value.hpp>

#include <string>

namespace marvolt::settings {

/// The JSON a file kept beside the settings file holds; null when there is no such file, or it
/// cannot be read or is not JSON (what it kept is then as good as lost, and made anew).
boost::json::value readKeptJson(const std::string& path);

}  // namespace marvolt::settings
