/*
 * Reads a JSON file whose loss is tolerable: an empty path, a missing file and any standard
 * exception from reading or parsing all end as null.
 */
#include "marvolt/settings/KeptJson.hpp"

#include "marvolt/core/JsonReader.hpp"
#include "marvolt/settings/SettingsFile.hpp"

#include <exception>
#include <optional>

namespace marvolt::settings {

boost::json::value readKeptJson(const std::string& path)
{
    if (path.empty()) return nullptr;
    try {
        const std::optional<std::string> text = readSettingsFile(path);
        return text ? core::readJson(*text) : boost::json::value(nullptr);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace marvolt::settings
