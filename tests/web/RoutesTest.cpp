/*
 * Exercises the path from a request target to the thing that is served. The target loses its
 * query, matchRoute picks a route and a captured name, and the capture is resolved either to a
 * file below a root folder or to a resource carried in the program. Both resolvers share one rule:
 * a name that leaves the root is Forbidden, and one that stays inside but names no servable file
 * is NotFound. The folder tests build a real directory tree for each test; the others work on
 * plain values.
 */
#include "marvolt/web/Routes.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <system_error>

namespace fs = std::filesystem;
using marvolt::resources::Resource;
using marvolt::web::BuiltInFile;
using marvolt::web::contentTypeFor;
using marvolt::web::matchRoute;
using marvolt::web::pathOfTarget;
using marvolt::web::queryValue;
using marvolt::web::resolveBuiltInFile;
using marvolt::web::resolveStaticFile;
using marvolt::web::Route;
using marvolt::web::StaticFile;

namespace {

// One row of the route table: capture is the path without its leading slash for the script, image
// and favicon routes and empty for the rest.
struct RouteCase {
    std::string path;
    Route route;
    std::string capture;
};

TEST(MatchRoute, TakesTheFirstPatternThatMatchesTheWholePath)
{
    // The rows come in near pairs, such as "/marvolt" beside "/marvolt/", to show that a whole
    // path has to match. "/x.jsx" is a script because ".js" may stand anywhere, and "/apng" is an
    // image because one character of any kind may stand before "png".
    const RouteCase cases[] = {
        {"/", Route::Page, ""},
        {"/marvolt", Route::Channel, ""},
        {"/marvolt/", Route::None, ""},
        {"/api/v1/time", Route::Time, ""},
        {"/api/v1/time/", Route::None, ""},
        {"/api/v1/time.js", Route::Script, "api/v1/time.js"},
        {"/marvolt.js", Route::Script, "marvolt.js"},
        {"/index.html", Route::None, ""},
        {"//", Route::None, ""},
        {"", Route::None, ""},
        {"main.js", Route::None, ""},
        {"/main.js", Route::Script, "main.js"},
        {"/sw.js.map", Route::Script, "sw.js.map"},
        {"/main.js.LICENSE.txt", Route::Script, "main.js.LICENSE.txt"},
        {"/data.json", Route::Script, "data.json"},
        {"/x.jsx", Route::Script, "x.jsx"},
        {"/sub/dir/a.js", Route::Script, "sub/dir/a.js"},
        {"/.js", Route::Script, ".js"},
        {"/x.JS", Route::None, ""},
        {"/81892e5130ba2554ec1d.png", Route::Image, "81892e5130ba2554ec1d.png"},
        {"/sub/x.png", Route::Image, "sub/x.png"},
        {"/apng", Route::Image, "apng"},
        {"/png", Route::None, ""},
        {"/x.PNG", Route::None, ""},
        {"/x.png.bak", Route::None, ""},
        {"/x.js.png", Route::Script, "x.js.png"},  // both match: the script route comes first
        {"/favicon.ico", Route::Favicon, "favicon.ico"},
        {"/sub/favicon.ico", Route::None, ""},
        {"/../x.png", Route::Image, "../x.png"},
        {"/%2e%2e/x.js", Route::Script, "%2e%2e/x.js"},
        {"/a\nb.png", Route::None, ""},  // "." stands for no line break
    };
    for (const RouteCase& c : cases) {
        const auto match = matchRoute(c.path);
        EXPECT_EQ(match.route, c.route) << c.path;
        EXPECT_EQ(match.capture, c.capture) << c.path;
    }
}

TEST(MatchRoute, AgreesWithThePatternsAsRegularExpressions)
{
    // Text may follow ".js" here, so "/a.jsb.png" matches both expressions and the script branch
    // below has to be tried first.
    const std::regex script(R"(/(.*\.js.*))");
    // The dot before png is not escaped and stands for one arbitrary character, so "/xpng" matches
    // while "/png" would not.
    const std::regex image(R"(/(.*.png))");
    const char* paths[] = {"/a.js", "/ajs", "/a.jsb.png", "/xpng",  "/.png",  "/apng",  "/a/b.png",
                           "/a.pn", "/.js", "/js.",       "/a.j s", "/%2Ejs", "/x.png?"};
    for (const char* path : paths) {
        const auto match = matchRoute(path);
        std::cmatch groups;
        if (std::regex_match(path, groups, script)) {
            EXPECT_EQ(match.route, Route::Script) << path;
            EXPECT_EQ(match.capture, groups[1].str()) << path;
        } else if (std::regex_match(path, groups, image)) {
            EXPECT_EQ(match.route, Route::Image) << path;
            EXPECT_EQ(match.capture, groups[1].str()) << path;
        } else {
            EXPECT_EQ(match.route, Route::None) << path;
        }
    }
}

TEST(PathOfTarget, DropsTheQuery)
{
    // The cut is at the first question mark, so a second one belongs to the query.
    EXPECT_EQ(pathOfTarget("/?x=1"), "/");
    EXPECT_EQ(pathOfTarget("/main.js?v=2?w"), "/main.js");
    EXPECT_EQ(pathOfTarget("/main.js"), "/main.js");
    EXPECT_EQ(pathOfTarget("?"), "");
}

TEST(QueryValue, TheFirstOfTheNameFormDecoded)
{
    struct Case {
        std::string_view target;
        std::optional<std::string> value;
    };
    // A name without "=" gives an empty string, while an absent name gives nullopt. The name is
    // decoded before it is compared (k%65y is key), and a malformed escape such as %zz stays as it
    // is.
    const Case cases[] = {
        {"/marvolt", std::nullopt},
        {"/marvolt?", std::nullopt},
        {"/marvolt?keys=a", std::nullopt},
        {"/marvolt?key", ""},
        {"/marvolt?key=", ""},
        {"/marvolt?key=stage%20crew%2F42", "stage crew/42"},
        {"/marvolt?key=a+b%2Bc", "a b+c"},
        {"/marvolt?x=1&key=first&key=second", "first"},
        {"/marvolt?k%65y=named", "named"},
        {"/marvolt?key=%zz%", "%zz%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(queryValue(c.target, "key"), c.value) << c.target;
    }
}

// Gives each test a fresh tree with files inside the root and others just outside it, so that an
// escape from the root would find something real.
class ResolveStaticFile : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in the buffer itself, so top_ can be taken from
        // pattern only after the call.
        std::string pattern = (fs::temp_directory_path() / "marvolt-routes-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        top_ = pattern;
        root_ = top_ / "public";
        fs::create_directories(root_ / "sub");
        write(root_ / "main.js");
        write(root_ / "sub" / "x.png");
        write(root_ / "a b.png");
        // On a POSIX system this is a single file name that contains a backslash, not a path to
        // the parent.
        write(root_ / "..\\x.png");
        write(top_ / "secret.png");
        // Its path begins with the same characters as the root's, which catches a resolver that
        // compares path strings by prefix.
        write(top_ / "public-other.png");
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a failed clean-up does not end the
        // test run.
        std::error_code ignored;
        fs::remove_all(top_, ignored);
    }
    static void write(const fs::path& file) { std::ofstream(file) << "content"; }

    fs::path top_;
    fs::path root_;
};

TEST_F(ResolveStaticFile, FindsFilesBelowTheRoot)
{
    // Escapes are decoded before the path is split, so %2F separates folders just like a plain
    // slash.
    const std::pair<std::string, fs::path> cases[] = {
        {"main.js", "main.js"},         {"sub/x.png", "sub/x.png"},      {"sub//x.png", "sub/x.png"},
        {"./sub/./x.png", "sub/x.png"}, {"sub/../main.js", "main.js"},   {"a%20b.png", "a b.png"},
        {"sub%2Fx.png", "sub/x.png"},   {"%2e%2e%5cx.png", "..\\x.png"},  // a backslash is part of the name, not a
                                                                          // separator
    };
    for (const auto& [capture, relative] : cases) {
        const StaticFile file = resolveStaticFile(root_, capture);
        EXPECT_EQ(file.status, StaticFile::Status::Found) << capture;
        EXPECT_EQ(file.file, root_ / relative) << capture;
    }
}

TEST_F(ResolveStaticFile, RefusesEverythingThatLeavesTheRoot)
{
    // One row holds a real null character and passes its length, 12, because the string would
    // otherwise end after "main.js". Null characters are refused, plain or escaped.
    const std::string cases[] = {
        "../secret.png",
        "%2e%2e/secret.png",
        "%2E%2E%2Fsecret.png",
        ".%2e/secret.png",
        "sub/../../secret.png",
        "sub/../../public/main.js",  // back inside, but only by way of the parent
        "../public-other.png",
        "..",
        "/etc/passwd.png",
        "%2Fetc%2Fpasswd.png",
        std::string("main.js\0.png", 12),
        "main.js%00.png",
    };
    for (const std::string& capture : cases) {
        EXPECT_EQ(resolveStaticFile(root_, capture).status, StaticFile::Status::Forbidden) << capture;
    }
}

TEST_F(ResolveStaticFile, MissesWhatIsNotARegularFile)
{
    // These names stay below the root, so the answer is NotFound rather than Forbidden, also for a
    // folder and for a file used as if it were a folder.
    for (const std::string capture :
         {"missing.js", "sub", "sub/", "sub/missing.png", ".", "%zz.png", "main.js/x.png"}) {
        const StaticFile file = resolveStaticFile(root_, capture);
        EXPECT_EQ(file.status, StaticFile::Status::NotFound) << capture;
    }
}

TEST_F(ResolveStaticFile, FollowsLinksOnlyToRegularFilesInsideTheRoot)
{
    // The names themselves look harmless and only the link targets lie outside, so the outcome is
    // NotFound and not Forbidden.
    fs::create_symlink(top_ / "secret.png", root_ / "out.png");
    fs::create_symlink("/etc/passwd", root_ / "passwd.png");
    fs::create_symlink("../../secret.png", root_ / "sub" / "up.png");
    fs::create_symlink(top_, root_ / "top");
    fs::create_symlink("main.js", root_ / "inside.js");
    fs::create_directory_symlink("sub", root_ / "again");
    for (const std::string capture : {"out.png", "passwd.png", "sub/up.png", "top/secret.png"}) {
        EXPECT_EQ(resolveStaticFile(root_, capture).status, StaticFile::Status::NotFound) << capture;
    }
    // The expected path is the target of the link, not the link: inside.js resolves to main.js.
    const std::pair<std::string, fs::path> inside[] = {{"inside.js", "main.js"}, {"again/x.png", "sub/x.png"}};
    for (const auto& [capture, relative] : inside) {
        const StaticFile file = resolveStaticFile(root_, capture);
        EXPECT_EQ(file.status, StaticFile::Status::Found) << capture;
        EXPECT_EQ(file.file, root_ / relative) << capture;
    }
}

// The files a one-file program carries: only those under "public/" are served.
const Resource kBuiltIn[] = {
    {"logo.png", "logo"},         {"marvolt-launcher.so", "module"}, {"public/index.html", "page"},
    {"public/main.js", "script"}, {"public/sub/x.png", "image"},
};

TEST(ResolveBuiltInFile, ResolvesPathsAsInTheFolderAndServesOnlyThePublicFiles)
{
    using Status = StaticFile::Status;
    // Names are relative to "public/", so "public/main.js" looks for public/public/main.js and
    // misses. logo.png is carried by the program but lies outside that folder, hence NotFound.
    const std::pair<std::string, std::pair<Status, std::string>> cases[] = {
        {"main.js", {Status::Found, "script"}},
        {"sub//x.png", {Status::Found, "image"}},
        {"./sub/../sub/x.png", {Status::Found, "image"}},
        {"sub%2Fx.png", {Status::Found, "image"}},
        {"../logo.png", {Status::Forbidden, ""}},
        {"%2e%2e/marvolt-launcher.so.js", {Status::Forbidden, ""}},
        {"sub/../../public/main.js", {Status::Forbidden, ""}},
        {"main.js%00.png", {Status::Forbidden, ""}},
        {"/public/main.js", {Status::Forbidden, ""}},
        {"logo.png", {Status::NotFound, ""}},
        {"public/main.js", {Status::NotFound, ""}},
        {"sub", {Status::NotFound, ""}},
        {"missing.js", {Status::NotFound, ""}},
        {".", {Status::NotFound, ""}},
    };
    for (const auto& [capture, expected] : cases) {
        const BuiltInFile file = resolveBuiltInFile(kBuiltIn, capture);
        EXPECT_EQ(file.status, expected.first) << capture;
        // A miss leaves the resource null, which is compared as an empty text here.
        EXPECT_EQ(file.resource != nullptr ? std::string(file.resource->bytes) : "", expected.second) << capture;
    }
}

TEST(ContentTypeFor, NamesTheTypeByExtension)
{
    // The last extension decides and its letter case does not matter: main.js.map is JSON, a/b.PNG
    // an image. A name without a dot, such as apng, gets the general binary type.
    EXPECT_EQ(contentTypeFor("index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(contentTypeFor("main.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(contentTypeFor("main.js.map"), "application/json");
    EXPECT_EQ(contentTypeFor("main.js.LICENSE.txt"), "text/plain; charset=utf-8");
    EXPECT_EQ(contentTypeFor("a/b.PNG"), "image/png");
    EXPECT_EQ(contentTypeFor("favicon.ico"), "image/vnd.microsoft.icon");
    EXPECT_EQ(contentTypeFor("apng"), "application/octet-stream");
    EXPECT_EQ(contentTypeFor("x.jsx"), "application/octet-stream");
}

}  // namespace
