#include "marvolt/settings/SettingsFile.hpp"

#include "marvolt/settings/TemporaryName.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace marvolt::settings {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwSystemError(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor()
    {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return descriptor_; }
    /// Closes now, reporting a failure (a delayed write error shows here).
    void close(const std::string& what)
    {
        if (::close(std::exchange(descriptor_, -1)) != 0) {
            throwSystemError(what);
        }
    }

private:
    int descriptor_;
};

// A new file beside its target; removed again unless it has been renamed into place.
class TemporaryFile {
public:
    /// A new file for target, created with createMode (less the umask).
    TemporaryFile(const fs::path& target, mode_t createMode)
    {
        constexpr int kAttempts = 100;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            path_ = randomTemporaryPath(target);
            const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
            if (descriptor >= 0) {
                file_.emplace(descriptor);
                return;
            }
            if (errno != EEXIST) {
                break;
            }
        }
        const int error = errno;
        path_.clear();
        throw std::system_error(error, std::generic_category(),
                                "cannot create a temporary file for " + inQuotes(target));
    }
    ~TemporaryFile()
    {
        file_.reset();
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    FileDescriptor& file() { return *file_; }
    const fs::path& path() const { return path_; }
    /// The file now lives under another name: nothing to remove.
    void keep() { path_.clear(); }

private:
    fs::path path_;
    std::optional<FileDescriptor> file_;
};

// The kernel's rule for protected links: in a sticky folder that everybody may write, a link
// is followed only when it belongs to us or to the folder's owner. Anyone could have put it
// there, to make our save replace a file of their choice.
bool mayFollow(const fs::path& link, const struct stat& linkInfo)
{
    const fs::path folder = link.has_parent_path() ? link.parent_path() : fs::path(".");
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0) {
        return false;
    }
    const bool openToAll = (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
    return !openToAll || linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folderInfo.st_uid;
}

// Follows symbolic links to the file they finally name, which need not exist. Throws
// std::system_error for a link that mayFollow refuses.
fs::path finalTarget(fs::path path)
{
    constexpr int kMaxLinks = 40;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        if (!mayFollow(path, info)) {
            throw std::system_error(EACCES, std::generic_category(),
                                    "a link in a shared folder owned by someone else: " + inQuotes(path));
        }
        const fs::path link = fs::read_symlink(path);
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    throw std::system_error(ELOOP, std::generic_category(), inQuotes(path));
}

void writeAll(int descriptor, std::string_view content, const std::string& what)
{
    while (!content.empty()) {
        const ssize_t written = ::write(descriptor, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystemError(what);
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
}

void syncFolder(const fs::path& folder)
{
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) {
        throwSystemError("cannot open folder " + inQuotes(folder));
    }
    // EINVAL: a file system that cannot flush folders; the rename has been made all the same.
    if (::fsync(directory.get()) != 0 && errno != EINVAL) {
        throwSystemError("cannot flush folder " + inQuotes(folder));
    }
}

}  // namespace

void removeLeftoverTemporaries(const std::string& path)
{
    try {
        removeTemporariesBeside(finalTarget(path));
    } catch (const std::exception&) {
        // A leftover that stays costs some disk space, nothing more.
    }
}

std::optional<std::string> readSettingsFile(const std::string& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throwSystemError("cannot open settings file " + inQuotes(path));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        throwSystemError("cannot read settings file " + inQuotes(path));
    }
    if (S_ISDIR(info.st_mode)) {
        throw std::runtime_error("settings file " + inQuotes(path) + " is a folder");
    }
    std::string content;
    char chunk[16384];
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystemError("cannot read settings file " + inQuotes(path));
        }
        if (count == 0) {
            return content;
        }
        content.append(chunk, static_cast<std::size_t>(count));
    }
}

namespace {

// Replaces the file's content through a temporary file; mode: the new file's, else the old
// file's (a new one gets the umask's).
void replaceFile(const std::string& path, std::string_view content, std::optional<mode_t> mode)
{
    const fs::path target = finalTarget(path);
    // A private file is never open to others, not even while it is empty.
    TemporaryFile temporary(target, mode.value_or(0666));
    const std::string what = "cannot write " + inQuotes(temporary.path());

    struct stat previous {};
    if (mode) {
        if (::fchmod(temporary.file().get(), *mode) != 0) {
            throwSystemError(what);
        }
    } else if (::stat(target.c_str(), &previous) == 0 && S_ISREG(previous.st_mode) &&
               ::fchmod(temporary.file().get(), previous.st_mode & 07777) != 0) {
        throwSystemError(what);
    }
    writeAll(temporary.file().get(), content, what);
    if (::fsync(temporary.file().get()) != 0) {
        throwSystemError(what);
    }
    temporary.file().close(what);
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
        throwSystemError("cannot replace " + inQuotes(target));
    }
    temporary.keep();
    syncFolder(target.has_parent_path() ? target.parent_path() : fs::path("."));
}

}  // namespace

void writeSettingsFile(const std::string& path, std::string_view content)
{
    replaceFile(path, content, std::nullopt);
}

void writePrivateFile(const std::string& path, std::string_view content)
{
    replaceFile(path, content, S_IRUSR | S_IWUSR);
}

}  // namespace marvolt::settings
