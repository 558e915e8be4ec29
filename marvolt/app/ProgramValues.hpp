#pragma once

#include <filesystem>
#include <string_view>

namespace marvolt::app {

/// The version text, from the build (debian/changelog).
inline constexpr std::string_view VERSION = MARVOLT_VERSION;
/// The host name in the page address.
inline constexpr std::string_view kLoopbackHost = "localhost";
/// Where users read more about the program.
inline constexpr std::string_view kInfoPageAddress = "https://marvolt.example.org";
/// Where users can support the program.
inline constexpr std::string_view kDonationPageAddress = "https://marvolt.example.org/donate";

/// The resource folder (BASEPATH) and the public folder inside it (PUBLICPATH).
struct ProgramPaths {
    std::filesystem::path basePath;
    std::filesystem::path publicPath;
};

/// The folders for a program file: `dist` in the third ancestor of its real path.
ProgramPaths programPathsFor(const std::filesystem::path& programFile);

/// The folders for the running program.
ProgramPaths currentProgramPaths();

}  // namespace marvolt::app
