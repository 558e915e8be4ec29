/*
 * Names temporary files so that they sit hidden in the target's own folder and can be recognised
 * later. Cleaning up deletes only what the name check accepts, so building and checking a name
 * must keep to the same pattern.
 */
#include "marvolt/settings/TemporaryName.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <system_error>

namespace marvolt::settings {

std::string temporaryName(const std::filesystem::path& target, std::string_view suffix)
{
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += suffix;
    name += ".tmp";
    return name;
}

bool isTemporaryName(const std::filesystem::path& target, std::string_view name)
{
    std::string head = ".";
    head += target.filename().string();
    head += '.';
    constexpr std::string_view tail = ".tmp";
    // The exact length keeps head and tail from overlapping: for a.json it is 8 + 8 + 4 = 20
    // characters.
    if (name.size() != head.size() + kTemporarySuffixDigits + tail.size() || !name.starts_with(head) ||
        !name.ends_with(tail)) {
        return false;
    }
    const std::string_view suffix = name.substr(head.size(), kTemporarySuffixDigits);
    return std::all_of(suffix.begin(), suffix.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::filesystem::path randomTemporaryPath(const std::filesystem::path& target)
{
    std::random_device random;
    char suffix[kTemporarySuffixDigits + 1];
    // Zero padding gives the full eight digits that isTemporaryName asks for: 0x1a2b becomes
    // 00001a2b.
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    return target.parent_path() / temporaryName(target, suffix);
}

void removeTemporariesBeside(const std::filesystem::path& target)
{
    namespace fs = std::filesystem;
    // A bare file name has an empty parent path, which cannot be listed.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code error;
    // A folder that cannot be opened gives an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && isTemporaryName(target, entry.path().filename().string())) {
            fs::remove(entry.path(), error);
        }
    }
}

std::string inQuotes(const std::filesystem::path& path)
{
    std::string text = "'";
    text += path.string();
    text += '\'';
    return text;
}

}  // namespace marvolt::settings
