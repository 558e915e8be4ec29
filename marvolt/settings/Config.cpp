/*
 * Holds the settings in memory, merges a stored file over the built-in defaults and writes the
 * whole map back. parseConfigFile has to come before set or saveConfigFile, since it supplies the
 * path they write to. Changes go through put, which raises the count; set then saves as well. Save
 * failures of the expected kinds reach the caller as SaveError.
 */
#include "marvolt/settings/Config.hpp"

#include "marvolt/core/JsonReader.hpp"
#include "marvolt/settings/SettingsFile.hpp"
#include "marvolt/settings/SettingsText.hpp"
#include "marvolt/settings/Utf8.hpp"

#include <boost/system/system_error.hpp>

#include <utility>

namespace marvolt::settings {

namespace json = boost::json;

namespace {

// Deeper than any channel message can carry a value, so that a file this program wrote
// always reads back.
constexpr std::size_t kSettingsFileMaxDepth = 512;

}  // namespace

Config::Config(std::string versionText)
    : config{
          {"ignoreDisconnectAfter", 300000},
          {"timeOffset", 0},
          {"schedule", json::array()},
          {"scheduleOffset", 0},
          {"warnTime", 5},
          {"version", std::move(versionText)},
      }
{}

void Config::parseConfigFile(const std::string& path)
{
    // Read first: if this throws, neither the path nor the count has changed, whereas the UTF-8
    // check below throws with both already updated.
    const std::optional<std::string> content = readSettingsFile(path);
    configFile = path;
    ++changes_;
    removeLeftoverTemporaries(path);  // from a save that a crash cut short
    if (!content) {
        return;
    }
    if (!isValidUtf8(*content)) {
        throw std::runtime_error("settings file '" + path + "' is not valid UTF-8");
    }
    json::value parsed;
    try {
        parsed = core::readJson(*content, kSettingsFileMaxDepth);
    } catch (const boost::system::system_error&) {
        return;  // not JSON: the defaults stand until the first change rewrites the file
    }
    const json::object* stored = parsed.if_object();
    if (stored == nullptr) {
        return;
    }
    // Walks the map's own keys, not the file's, so unknown keys in the file are dropped and the
    // order stays fixed. A stored value is taken whatever its type, null included.
    for (auto& setting : config) {
        if (setting.key() == "version") {
            continue;
        }
        if (const json::value* value = stored->if_contains(setting.key())) {
            setting.value() = *value;
        }
    }
}

void Config::saveConfigFile() const
{
    if (!configFile) {
        throw SaveError("no settings file to save to");
    }
    save(*configFile, config);
}

void Config::save(const std::string& path, const json::object& settings)
{
    try {
        // The text is complete before the file is touched, so a NaN in a value leaves the old file
        // as it was.
        writeSettingsFile(path, writeSettingsText(settings));
    } catch (const std::system_error& error) {
        throw SaveError("cannot save settings to '" + path + "': " + error.what());
    } catch (const std::invalid_argument& error) {
        throw SaveError("cannot save settings to '" + path + "': " + error.what());
    }
}

const json::object& Config::get() const
{
    return config;
}

json::value Config::get(std::string_view key, const json::value& fallback) const
{
    if (const json::value* value = config.if_contains(key)) {
        return *value;
    }
    return fallback;
}

void Config::set(std::string_view key, json::value value)
{
    // Stored before saving, so a failed save still leaves the new value in memory and counted.
    put(key, std::move(value));
    saveConfigFile();
}

void Config::put(std::string_view key, json::value value)
{
    config[key] = std::move(value);
    ++changes_;
}

}  // namespace marvolt::settings
