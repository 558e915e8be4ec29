#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace marvolt::settings {

/// The digits of a temporary file's random suffix.
inline constexpr std::size_t kTemporarySuffixDigits = 8;

/// ".<name>.<suffix>.tmp": the name of a temporary file beside target.
std::string temporaryName(const std::filesystem::path& target, std::string_view suffix);

/// True for a name that temporaryName gives for target with a suffix of hexadecimal digits.
bool isTemporaryName(const std::filesystem::path& target, std::string_view name);

/// A temporary file's path beside target, with a random suffix.
std::filesystem::path randomTemporaryPath(const std::filesystem::path& target);

/// Removes the temporary files left beside target by saves that never finished; what cannot
/// be removed stays.
void removeTemporariesBeside(const std::filesystem::path& target);

/// 'path', for messages.
std::string inQuotes(const std::filesystem::path& path);

}  // namespace marvolt::settings
