// The settings file loader and the settings file form, on any bytes:
// - Config::parseConfigFile loads any file without a crash; it throws only for invalid
//   UTF-8, keeps the six keys in their order and never takes `version` from the file;
// - readJson followed by writeSettingsText gives pure ASCII that reads back to the very
//   same value, and so does the whole settings map after a load.
#include "marvolt/core/JsonReader.hpp"
#include "marvolt/settings/Config.hpp"
#include "marvolt/settings/SettingsText.hpp"
#include "marvolt/settings/Utf8.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

#include <boost/system/system_error.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using namespace marvolt;
namespace json = boost::json;
using fuzz::require;

constexpr std::array<std::string_view, 6> kKeys = {"ignoreDisconnectAfter", "timeOffset", "schedule",
                                                   "scheduleOffset",        "warnTime",   "version"};
constexpr std::size_t kSettingsFileDepth = 512;  // what the loader accepts

bool pureAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 127) return false;
    }
    return true;
}

std::optional<json::value> tryRead(std::string_view text, std::size_t depth)
{
    try {
        return core::readJson(text, depth);
    } catch (const boost::system::system_error&) {
        return std::nullopt;
    }
}

/// Written in the file form, the value is ASCII and reads back unchanged.
void requireRoundTrip(const json::value& value, std::size_t depth)
{
    const std::string text = settings::writeSettingsText(value);
    require(pureAscii(text), "the settings file form is pure ASCII");
    require(text.empty() || text.back() != '\n', "no final line feed");
    const std::optional<json::value> again = tryRead(text, depth);
    require(again.has_value(), "the settings file form reads back");
    require(fuzz::sameJson(value, *again), "the settings file form reads back to the same value");
}

void loadAsSettingsFile(std::string_view content)
{
    static fuzz::RunFolder folder;
    const std::string path = (folder.path() / "marvolt.conf").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));

    settings::Config config{"1.1.0"};
    try {
        config.parseConfigFile(path);
        require(settings::isValidUtf8(content), "a file that is not UTF-8 is refused");
    } catch (const std::runtime_error&) {
        require(!settings::isValidUtf8(content), "a UTF-8 file loads without an error");
        return;
    }
    require(config.configFile == path, "the path is remembered");
    require(config.config.size() == kKeys.size(), "the map holds the six keys");
    std::size_t index = 0;
    for (const auto& setting : config.config) {
        require(setting.key() == kKeys[index++], "the keys keep their order");
    }
    require(config.config.at("version") == "1.1.0", "version is never taken from the file");
    requireRoundTrip(config.config, kSettingsFileDepth);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    loadAsSettingsFile(text);
    if (const std::optional<json::value> value = tryRead(text, core::kDefaultMaxJsonDepth)) {
        requireRoundTrip(*value, core::kDefaultMaxJsonDepth);
    }
    return 0;
}
