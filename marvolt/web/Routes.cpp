/*
 * Turns the text of a request target into a route, a file to serve and a content type. The query
 * has to be cut off first, since matchRoute compares whole paths and finds no route for "/?x".
 * Static routes hand back their capture still percent-encoded; staticSegments decodes it once, and
 * both file resolvers go through it, so files on disk and built-in files obey the same path rules.
 * No function here keeps state between calls.
 */
#include "marvolt/web/Routes.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

namespace marvolt::web {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// What "." may stand for in the route patterns: any byte but a line terminator.
bool anyCharacters(std::string_view text)
{
    return text.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

// Order decides for a path that fits two patterns: "/a.js.png" is a Script, because the ".js" test
// runs before the "png" one.
RouteMatch matchRoute(std::string_view path)
{
    if (path == "/") return {Route::Page, {}};
    if (path == "/marvolt") return {Route::Channel, {}};
    if (path == "/api/v1/time") return {Route::Time, {}};
    if (path.empty() || path.front() != '/') return {};

    const std::string_view rest = path.substr(1);
    if (!anyCharacters(rest)) return {};
    // "/(.*\.js.*)": ".js" anywhere after the leading slash.
    if (rest.find(".js") != std::string_view::npos) return {Route::Script, std::string(rest)};
    // "/(.*.png)": at least one character, then "png" at the very end.
    if (rest.size() >= 4 && rest.ends_with("png")) return {Route::Image, std::string(rest)};
    if (rest == "favicon.ico") return {Route::Favicon, std::string(rest)};
    return {};
}

std::string_view pathOfTarget(std::string_view target)
{
    return target.substr(0, target.find('?'));
}

std::string percentDecode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist: for a final "%4", i + 2 equals the size and the "%" is copied
        // unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%2e" gives 2 * 16 + 14 = 46, a dot. A decoded byte is not looked at again, so
                // "%252e" becomes the text "%2e" and not a dot.
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

std::optional<std::string> queryValue(std::string_view target, std::string_view name)
{
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        std::string key(pair.substr(0, eq));
        // Plus signs become spaces before the escapes are decoded; the other way round, "%2B"
        // would end as a space too.
        std::replace(key.begin(), key.end(), '+', ' ');
        if (percentDecode(key) != name) continue;
        // A parameter without "=" has an empty value, which differs from nullopt: the target
        // "/?key" has the parameter, "/?" does not.
        std::string value(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        std::replace(value.begin(), value.end(), '+', ' ');
        return percentDecode(value);
    }
    return std::nullopt;
}

namespace {

/// A captured static path, decoded and resolved lexically: its segments below the root.
struct StaticSegments {
    StaticFile::Status status = StaticFile::Status::NotFound;
    std::vector<std::string> segments;
};

StaticSegments staticSegments(std::string_view capture)
{
    const std::string decoded = percentDecode(capture);
    // The checks run on the decoded text, so "%00" and a leading "%2F" are caught too. The request
    // path "//a.js" arrives here as "/a.js" and is refused.
    if (decoded.find('\0') != std::string::npos) return {StaticFile::Status::Forbidden, {}};
    if (decoded.empty() || decoded.front() == '/') return {StaticFile::Status::Forbidden, {}};

    // Lexical resolution: a ".." that would climb above the root is refused outright.
    // Backslashes are ordinary name characters here, never separators.
    std::vector<std::string> segments;
    std::string_view remaining = decoded;
    while (true) {
        const std::size_t slash = remaining.find('/');
        const std::string_view segment = remaining.substr(0, slash);
        if (segment == "..") {
            if (segments.empty()) return {StaticFile::Status::Forbidden, {}};
            // "a/b/../c.js" leaves a and c.js; "a/../../c.js" has nothing left to drop at its
            // second ".." and is refused.
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.emplace_back(segment);
        }
        if (slash == std::string_view::npos) break;
        remaining.remove_prefix(slash + 1);
    }
    if (segments.empty()) return {StaticFile::Status::NotFound, {}};
    return {StaticFile::Status::Found, std::move(segments)};
}

}  // namespace

StaticFile resolveStaticFile(const std::filesystem::path& publicRoot, std::string_view capture)
{
    const StaticSegments resolved = staticSegments(capture);
    if (resolved.status != StaticFile::Status::Found) return {resolved.status, {}};

    std::filesystem::path file = publicRoot;
    for (const std::string& segment : resolved.segments) file /= segment;
    // Only a regular file whose real path lies inside the real folder: a link that leads out
    // of it is not followed.
    std::error_code error;
    // The root is resolved as well: if it is reached through a link, its unresolved form would not
    // be a prefix of the resolved file path.
    const std::filesystem::path realRoot = std::filesystem::canonical(publicRoot, error);
    if (error) return {StaticFile::Status::NotFound, {}};
    std::filesystem::path realFile = std::filesystem::canonical(file, error);
    if (error || !std::filesystem::is_regular_file(realFile, error)) return {StaticFile::Status::NotFound, {}};
    // Whole path components are compared, not characters: with the root /srv/public, the file
    // /srv/public-old/a.js already differs at the root's last component.
    const auto [rootEnd, fileAt] = std::mismatch(realRoot.begin(), realRoot.end(), realFile.begin(), realFile.end());
    if (rootEnd != realRoot.end()) return {StaticFile::Status::NotFound, {}};
    return {StaticFile::Status::Found, std::move(realFile)};
}

BuiltInFile resolveBuiltInFile(std::span<const resources::Resource> files, std::string_view capture)
{
    const StaticSegments resolved = staticSegments(capture);
    if (resolved.status != StaticFile::Status::Found) return {resolved.status, nullptr};
    std::string name = "public";
    // "js/./a.js" asks for "public/js/a.js", so built-in names need this prefix and single forward
    // slashes.
    for (const std::string& segment : resolved.segments) name += "/" + segment;
    const resources::Resource* resource = resources::findResource(files, name);
    if (resource == nullptr) return {StaticFile::Status::NotFound, nullptr};
    return {StaticFile::Status::Found, resource};
}

std::string_view contentTypeFor(const std::filesystem::path& file)
{
    // Only the last extension counts: "app.js.map", a Script to matchRoute, is served as JSON.
    std::string extension = file.extension().string();
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".html" || extension == ".htm") return "text/html; charset=utf-8";
    if (extension == ".js" || extension == ".mjs") return "text/javascript; charset=utf-8";
    if (extension == ".map" || extension == ".json") return "application/json";
    if (extension == ".txt") return "text/plain; charset=utf-8";
    if (extension == ".css") return "text/css; charset=utf-8";
    if (extension == ".png") return "image/png";
    if (extension == ".ico") return "image/vnd.microsoft.icon";
    if (extension == ".svg") return "image/svg+xml";
    if (extension == ".webmanifest") return "application/manifest+json";
    return "application/octet-stream";
}

}  // namespace marvolt::web
