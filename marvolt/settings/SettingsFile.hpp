#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marvolt::settings {

/// The whole content of the file at path, or nothing when no file exists there.
/// Throws std::system_error when it cannot be read and std::runtime_error for a folder.
std::optional<std::string> readSettingsFile(const std::string& path);

/// Replaces the content of the file at path so that a crash leaves either the old or the new
/// content: writes a temporary file beside it, flushes it to disk and renames it over the
/// file (over a symbolic link's final target, keeping the link). A link in a sticky folder
/// that everybody may write is followed only when it belongs to this process's user or to the
/// folder's owner. Throws std::system_error; the old file is then untouched.
void writeSettingsFile(const std::string& path, std::string_view content);

/// As writeSettingsFile, for a file that only this process's user may read or write (mode
/// 0600, whatever it was before; never readable by others while it is written).
void writePrivateFile(const std::string& path, std::string_view content);

/// Removes the temporary files that a process killed during writeSettingsFile left beside
/// the file at path. Call only while nothing else writes that file; failures are ignored.
void removeLeftoverTemporaries(const std::string& path);

}  // namespace marvolt::settings
