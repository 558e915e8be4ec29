#include "marvolt/settings/TemporaryName.hpp"

#include <algorithm>
#include <cctype>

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
    if (name.size() != head.size() + kTemporarySuffixDigits + tail.size() || !name.starts_with(head) ||
        !name.ends_with(tail)) {
        return false;
    }
    const std::string_view suffix = name.substr(head.size(), kTemporarySuffixDigits);
    return std::all_of(suffix.begin(), suffix.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace marvolt::settings
