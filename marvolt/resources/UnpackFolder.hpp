#pragma once

#include <filesystem>
#include <string_view>

namespace marvolt::resources {

/// A folder of this process's own for built-in files that must exist as files (the window
/// module, which the system loads from a file, and what it reads). It lives under
/// $XDG_RUNTIME_DIR, else the temporary folder, is open to this user only, and is removed with
/// its files when the object goes. An interrupt ends the process at once, so creating one
/// first removes those that ended processes of this user left behind.
class UnpackFolder {
public:
    /// Throws std::filesystem::filesystem_error when the folder cannot be made.
    UnpackFolder();
    ~UnpackFolder();
    UnpackFolder(const UnpackFolder&) = delete;
    UnpackFolder& operator=(const UnpackFolder&) = delete;

    /// Writes bytes as the file name in the folder and gives its path; throws
    /// std::filesystem::filesystem_error when it cannot be written.
    std::filesystem::path write(std::string_view name, std::string_view bytes);
    /// The folder.
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// The prefix of every unpack folder's name; the process id follows it.
inline constexpr std::string_view kUnpackFolderPrefix = "marvolt-";

/// Removes the unpack folders in parent whose process has ended and that belong to this user.
void removeStaleUnpackFolders(const std::filesystem::path& parent);

}  // namespace marvolt::resources
