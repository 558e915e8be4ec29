#pragma once

#include "marvolt/resources/Resources.hpp"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace marvolt::web {

/// The routes of the HTTP application, in the order they are tried.
enum class Route { Page, Channel, Time, Script, Image, Favicon, None };

/// A matched route and the file path its pattern captured (static routes only).
struct RouteMatch {
    Route route = Route::None;
    std::string capture;
};

/// Matches a request path (query already removed) against the whole of each route's pattern,
/// first match wins: "/", "/marvolt", "/api/v1/time", "/(.*\.js.*)", "/(.*.png)", then
/// "/(favicon\.ico)".
RouteMatch matchRoute(std::string_view path);

/// Splits a request target into its path, without "?" and what follows.
std::string_view pathOfTarget(std::string_view target);

/// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string percentDecode(std::string_view text);

/// The value of the first parameter called name in a request target's query string, form
/// decoded ("+" a space, %XX a byte); empty when there is none.
std::optional<std::string> queryValue(std::string_view target, std::string_view name);

/// Where a captured static path leads.
struct StaticFile {
    enum class Status { Found, Forbidden, NotFound } status = Status::NotFound;
    std::filesystem::path file;
};

/// Percent-decodes capture and resolves it below publicRoot: Forbidden for anything that
/// would leave the folder (".." segments, encoded or not, NUL bytes), NotFound for a missing
/// or non-regular file and for one whose real path (links followed) lies outside the real
/// folder. A found file is given by its real path.
StaticFile resolveStaticFile(const std::filesystem::path& publicRoot, std::string_view capture);

/// Where a captured static path leads among files built into the program.
struct BuiltInFile {
    StaticFile::Status status = StaticFile::Status::NotFound;
    const resources::Resource* resource = nullptr;
};

/// Resolves capture as resolveStaticFile does, among the files named "public/<path>".
BuiltInFile resolveBuiltInFile(std::span<const resources::Resource> files, std::string_view capture);

/// The Content-Type for a served file, by its extension.
std::string_view contentTypeFor(const std::filesystem::path& file);

}  // namespace marvolt::web
