#include "marvolt/settings/SettingsFile.hpp"

#include "marvolt/settings/TemporaryName.hpp"

// Before windows.h, which otherwise brings the old winsock.h that Asio cannot sit beside (the
// files of a folder may be compiled as one).
#include <winsock2.h>
#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace marvolt::settings {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwLastError(const std::string& what)
{
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle()
    {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    /// Closes now, reporting a failure.
    void close(const std::string& what)
    {
        if (!CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE))) {
            throwLastError(what);
        }
    }

private:
    HANDLE handle_;
};

// A new file beside its target; removed again unless it has been moved into place.
class TemporaryFile {
public:
    /// security: the new file's security descriptor, or null for the folder's inherited one.
    TemporaryFile(const fs::path& target, SECURITY_ATTRIBUTES* security)
    {
        constexpr int kAttempts = 100;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            path_ = randomTemporaryPath(target);
            HANDLE handle =
                CreateFileW(path_.c_str(), GENERIC_WRITE, 0, security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                file_.emplace(handle);
                return;
            }
            if (GetLastError() != ERROR_FILE_EXISTS) {
                break;
            }
        }
        const auto error = static_cast<int>(GetLastError());
        path_.clear();
        throw std::system_error(error, std::system_category(),
                                "cannot create a temporary file for " + inQuotes(target));
    }
    ~TemporaryFile()
    {
        file_.reset();
        if (!path_.empty()) {
            DeleteFileW(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    FileHandle& file() { return *file_; }
    const fs::path& path() const { return path_; }
    /// The file now lives under another name: nothing to remove.
    void keep() { path_.clear(); }

private:
    fs::path path_;
    std::optional<FileHandle> file_;
};

void writeAll(HANDLE file, std::string_view content, const std::string& what)
{
    while (!content.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, content.data(), chunk, &written, nullptr)) {
            throwLastError(what);
        }
        content.remove_prefix(written);
    }
}

/// A security descriptor that grants this process's user full access and nobody else any: its
/// list of access rights is protected, so nothing is inherited from the folder.
class OwnerOnlySecurity {
public:
    OwnerOnlySecurity()
    {
        const std::wstring descriptor = L"D:P(A;;FA;;;" + currentUserSid() + L")";
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor.c_str(), SDDL_REVISION_1, &descriptor_,
                                                                  nullptr)) {
            throwLastError("cannot make a security descriptor");
        }
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ~OwnerOnlySecurity() { LocalFree(descriptor_); }
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

private:
    /// The user of this process's token, as a string ("S-1-5-21-...").
    static std::wstring currentUserSid()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            throwLastError("cannot read this process's user");
        }
        const FileHandle closer(token);
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            throwLastError("cannot read this process's user");
        }
        wchar_t* text = nullptr;
        if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            throwLastError("cannot read this process's user");
        }
        std::wstring sid(text);
        LocalFree(text);
        return sid;
    }

    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// The replacement is written through to the disk before MoveFileEx returns, so that a crash
// or power loss leaves either the old or the new file. The new file is made with security
// (null: the folder's inherited one) and keeps it when it replaces the old one.
void replaceFile(const std::string& path, std::string_view content, SECURITY_ATTRIBUTES* security)
{
    const fs::path target(path);
    TemporaryFile temporary(target, security);
    const std::string what = "cannot write " + inQuotes(temporary.path());
    writeAll(temporary.file().get(), content, what);
    if (!FlushFileBuffers(temporary.file().get())) {
        throwLastError(what);
    }
    temporary.file().close(what);
    if (!MoveFileExW(temporary.path().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throwLastError("cannot replace " + inQuotes(target));
    }
    temporary.keep();
}

}  // namespace

void removeLeftoverTemporaries(const std::string& path)
{
    removeTemporariesBeside(path);
}

std::optional<std::string> readSettingsFile(const std::string& path)
{
    const fs::path file(path);
    std::error_code error;
    if (fs::is_directory(file, error)) {
        throw std::runtime_error("settings file " + inQuotes(file) + " is a folder");
    }
    FileHandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return std::nullopt;
        }
        throwLastError("cannot open settings file " + inQuotes(file));
    }
    std::string content;
    char chunk[16384];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(handle.get(), chunk, sizeof chunk, &count, nullptr)) {
            throwLastError("cannot read settings file " + inQuotes(file));
        }
        if (count == 0) {
            return content;
        }
        content.append(chunk, count);
    }
}

void writeSettingsFile(const std::string& path, std::string_view content)
{
    replaceFile(path, content, nullptr);
}

void writePrivateFile(const std::string& path, std::string_view content)
{
    OwnerOnlySecurity ownerOnly;
    replaceFile(path, content, ownerOnly.attributes());
}

}  // namespace marvolt::settings
