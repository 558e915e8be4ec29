/*
 * Gives the process a private folder for files that must exist on disk. The constructor picks a
 * parent folder, clears out folders of ended processes and then makes its own, with the process id
 * in the name so that a later run can tell whose it was. write fills the folder, and the
 * destructor removes it with its content.
 */
#include "marvolt/resources/UnpackFolder.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marvolt::resources {

namespace fs = std::filesystem;

namespace {

fs::path parentFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative path is passed over, and so is one that names no directory.
    if (runtime != nullptr && *runtime == '/' && fs::is_directory(runtime)) return runtime;
    return fs::temp_directory_path();
}

/// The process id in a folder name "marvolt-<pid>-XXXXXX", or 0.
pid_t ownerProcess(std::string_view name)
{
    if (!name.starts_with(kUnpackFolderPrefix)) return 0;
    name.remove_prefix(kUnpackFolderPrefix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // A hyphen must follow the number: "marvolt-123-abc" gives 123, but "marvolt-123" gives 0.
    if (error != std::errc() || pid <= 0 || end == name.data() + name.size() || *end != '-') return 0;
    return pid;
}

bool processEnded(pid_t pid)
{
    // Signal 0 sends nothing and merely checks the target. Failure with EPERM means that the
    // process exists under another user, so ESRCH alone counts as ended.
    return kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

void removeStaleUnpackFolders(const fs::path& parent)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, error)) {
        const pid_t pid = ownerProcess(entry.path().filename().string());
        if (pid == 0 || !processEnded(pid)) continue;
        struct stat status {};
        // A real folder of this user, never a link planted by someone else.
        const bool ownFolder =
            lstat(entry.path().c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == getuid();
        if (!ownFolder) continue;
        fs::remove_all(entry.path(), error);
    }
}

UnpackFolder::UnpackFolder()
{
    const fs::path parent = parentFolder();
    removeStaleUnpackFolders(parent);
    // mkdtemp replaces the six X's in place, so it needs a writable string.
    std::string pattern = (parent / (std::string(kUnpackFolderPrefix) + std::to_string(getpid()) + "-XXXXXX")).string();
    // mkdtemp makes the folder with mode 0700.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw fs::filesystem_error("cannot make a private folder", fs::path(pattern),
                                   std::error_code(errno, std::generic_category()));
    }
    path_ = pattern;
}

UnpackFolder::~UnpackFolder()
{
    // With an error code, a failed removal is reported there and does not throw out of the
    // destructor.
    std::error_code error;
    fs::remove_all(path_, error);
}

fs::path UnpackFolder::write(std::string_view name, std::string_view bytes)
{
    const fs::path file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the one check below covers a failed open, write or
    // flush.
    out.close();
    if (!out) {
        throw fs::filesystem_error("cannot write", file, std::make_error_code(std::errc::io_error));
    }
    return file;
}

}  // namespace marvolt::resources
