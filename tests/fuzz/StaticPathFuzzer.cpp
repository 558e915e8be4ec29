// The HTTP route and path resolution, on any request target:
// - matchRoute agrees with the route table's regular expressions, tried in order;
// - resolveStaticFile never yields a file outside the public folder, however the path is
//   written (dot segments, percent escapes, NUL bytes, backslashes), and yields only
//   regular files.
#include "marvolt/web/Routes.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>

namespace {

using namespace marvolt;
namespace fs = std::filesystem;
using fuzz::require;

/// public/ with a few files, and twins of them beside it (in its parent folder and in a
/// sibling whose name starts alike) that must never be served: any way out of the folder
/// that names a common file then finds one.
struct Site {
    fuzz::RunFolder folder;
    fs::path publicRoot;

    Site() : publicRoot(folder.path() / "public")
    {
        for (const fs::path& base : {publicRoot, folder.path(), folder.path() / "public2"}) {
            fs::create_directories(base / "sub" / "deeper");
            for (const char* name : {"main.js", "main.js.map", "a.png", "favicon.ico", "a", "sub/b.png",
                                     "sub/deeper/c.js", "%41.js", "secret.js"}) {
                std::ofstream(base / name) << name;
            }
        }
        publicRoot = fs::canonical(publicRoot);
    }
};

/// Whether path lies strictly below root, comparing whole components.
bool below(const fs::path& root, const fs::path& path)
{
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r) return false;
    }
    return p != path.end();
}

/// The route table as regular expressions over the whole path, first match wins.
web::Route routeByTable(const std::string& path)
{
    static const std::regex script(R"(/(.*\.js.*))");
    static const std::regex image(R"(/(.*.png))");
    static const std::regex favicon(R"(/(favicon\.ico))");
    if (path == "/") return web::Route::Page;
    if (path == "/marvolt") return web::Route::Channel;
    if (path == "/api/v1/time") return web::Route::Time;
    if (std::regex_match(path, script)) return web::Route::Script;
    if (std::regex_match(path, image)) return web::Route::Image;
    if (std::regex_match(path, favicon)) return web::Route::Favicon;
    return web::Route::None;
}

// Beyond this the library's recursive matcher could run out of stack, so the table is
// consulted only for shorter paths.
constexpr std::size_t kRegexLength = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Site site;
    const std::string_view target(reinterpret_cast<const char*>(data), size);

    const std::string_view path = web::pathOfTarget(target);
    require(path.find('?') == std::string_view::npos, "the path holds no query");
    const web::RouteMatch match = web::matchRoute(path);
    if (path.size() <= kRegexLength) {
        require(match.route == routeByTable(std::string(path)), "matchRoute follows the route table");
    }
    if (match.route == web::Route::Script || match.route == web::Route::Image || match.route == web::Route::Favicon) {
        require(match.capture == path.substr(1), "the capture is the path after its slash");
    }

    // Every captured text reaches the resolver, whatever route it came by.
    const std::string_view capture = path.empty() ? path : path.substr(1);
    const web::StaticFile file = web::resolveStaticFile(site.publicRoot, capture);
    if (file.status == web::StaticFile::Status::Found) {
        require(below(site.publicRoot, file.file.lexically_normal()), "a found file lies in the public folder");
        std::error_code error;
        const fs::path real = fs::canonical(file.file, error);
        require(!error, "a found file exists");
        require(below(site.publicRoot, real), "a found file really lies in the public folder");
        require(fs::is_regular_file(real), "a found file is a regular file");
    } else {
        require(file.file.empty(), "no file without Found");
    }
    return 0;
}
