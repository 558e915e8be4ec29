/*
 * Measures display settings against the limits before a record takes them. Text is limited by its
 * characters and other values by their JSON bytes, while the total for a record counts JSON bytes
 * for both. updateFits accepts or refuses an update as a whole, whereas fittingSettings drops what
 * does not fit and keeps the rest.
 */
#include "marvolt/registry/RecordLimits.hpp"

#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/registry/Client.hpp"

#include <boost/json/object.hpp>
#include <boost/json/serializer.hpp>
#include <boost/json/value.hpp>

#include <array>
#include <string_view>

namespace marvolt::registry {

namespace json = boost::json;

namespace {

// updateFits pairs these names by index with its array of record members, so both must keep the
// same order.
constexpr std::array<std::string_view, 4> kDisplaySettings{"name", "showClock", "backstageMode", "disableAdmin"};

std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é" (C3 A9) counts
        // once.
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

/// The JSON size of value, counted up to limit + 1 bytes at most.
std::size_t jsonSize(const json::value& value, std::size_t limit)
{
    json::serializer serializer;
    serializer.reset(&value);
    std::array<char, 512> chunk{};
    std::size_t size = 0;
    // The limit is checked between chunks, so a result above limit says no more than "too large"
    // and is not the full size.
    while (!serializer.done() && size <= limit) {
        size += serializer.read(chunk.data(), chunk.size()).size();
    }
    return size;
}

}  // namespace

bool settingFits(const json::value& value, std::size_t characters)
{
    if (const json::string* text = value.if_string()) {
        return characterCount(*text) <= characters;
    }
    return jsonSize(value, characters) <= characters;
}

bool updateFits(const Client& client, const json::object& update, const limits::ServerLimits& limits)
{
    const std::array<const json::value*, 4> current{&client.name, &client.showClock, &client.backstageMode,
                                                    &client.disableAdmin};
    std::size_t total = 0;
    for (std::size_t i = 0; i < kDisplaySettings.size(); ++i) {
        const json::value* given = update.if_contains(kDisplaySettings[i]);
        // A JSON null in the update counts as absent: the record's present value is measured
        // instead, and without the per-setting check.
        const json::value* after = given != nullptr && !given->is_null() ? given : current[i];
        if (given == after && !settingFits(*given, limits.settingCharacters)) {
            return false;
        }
        total += jsonSize(*after, limits.recordBytes);
    }
    return total <= limits.recordBytes;
}

json::object fittingSettings(const json::object& data, const limits::ServerLimits& limits)
{
    json::object kept;
    std::size_t total = 0;
    for (const std::string_view key : kDisplaySettings) {
        const json::value* value = data.if_contains(key);
        if (value == nullptr || value->is_null() || !settingFits(*value, limits.settingCharacters)) {
            continue;
        }
        const std::size_t size = jsonSize(*value, limits.recordBytes);
        if (total + size > limits.recordBytes) {
            // Skipping rather than stopping lets a later, smaller setting in: with 100 bytes and
            // sizes 60, 50, 30 and 10, the second is dropped and the others fill the limit
            // exactly.
            continue;
        }
        total += size;
        kept[key] = *value;
    }
    return kept;
}

}  // namespace marvolt::registry
