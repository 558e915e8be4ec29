#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace marvolt::settings {

/// A settings file that could not be written; the new value stays in memory.
class SaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The one settings store: six keys in a fixed order, loaded once, saved whole on every change.
class Config {
public:
    /// The defaults, with `version` holding the program's version text.
    explicit Config(std::string versionText);

    /// The settings map, always the six keys in their order.
    boost::json::object config;
    /// The settings file's path; empty until parseConfigFile has run.
    std::optional<std::string> configFile;

    /// Loads the settings file at path into the map and remembers path. A missing file or
    /// content that is not a JSON object leaves the map as it is; any other failure to read
    /// (a folder, no permission, invalid UTF-8) throws std::runtime_error.
    void parseConfigFile(const std::string& path);

    /// Writes the whole map to configFile crash-safely (temporary file, flush, rename).
    /// Throws SaveError when the file cannot be written; the previous file then stays whole.
    void saveConfigFile() const;

    /// The whole settings map.
    const boost::json::object& get() const;
    /// The value under key, also when it is null; fallback for a key the map lacks.
    boost::json::value get(std::string_view key, const boost::json::value& fallback = nullptr) const;

    /// Stores value under key (keeping the key's place) and saves; throws SaveError.
    void set(std::string_view key, boost::json::value value);
    /// Stores value under key (keeping the key's place) without saving.
    void put(std::string_view key, boost::json::value value);

    /// Writes settings to the file at path crash-safely; throws SaveError.
    static void save(const std::string& path, const boost::json::object& settings);

    /// Counts the changes made through put, set and parseConfigFile: what was worked out from
    /// the settings at one count still holds while the count is the same.
    std::uint64_t changes() const { return changes_; }

private:
    std::uint64_t changes_ = 0;
};

}  // namespace marvolt::settings
