#include "marvolt/access/PageTokens.hpp"

#include "marvolt/access/LinkCodes.hpp"
#include "marvolt/settings/SettingsFile.hpp"

#include "../settings/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace marvolt::access {
namespace {

using namespace std::chrono_literals;

TEST(PageTokens, KeptAsDigestsUnderTheKeyTheyWereGivenUnder)
{
    TemporaryFolder folder;
    const std::string file = keptTokensPath(folder.file("show.conf"));
    PageTokens tokens(file, 8, settings::writePrivateFile);
    tokens.load("$argon2id$first");
    const std::string token = tokens.issue();
    EXPECT_TRUE(tokens.holds(token));
    // The whole token has to match; a real one with a letter added does not count.
    EXPECT_FALSE(tokens.holds(token + "x"));
    EXPECT_FALSE(tokens.holds(""));

    const std::string text = *settings::readSettingsFile(file);
    EXPECT_TRUE(text.starts_with("key $argon2id$first\n")) << text;
    EXPECT_EQ(text.find(token), std::string::npos) << "only its digest";
    EXPECT_EQ(tokensKeyHashOrNone(file), "$argon2id$first");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A later start: under the same key the token counts, under another none does.
    PageTokens again(file, 8, settings::writePrivateFile);
    again.load("$argon2id$first");
    EXPECT_TRUE(again.holds(token));
    PageTokens otherKey(file, 8, settings::writePrivateFile);
    otherKey.load("$argon2id$second");
    EXPECT_FALSE(otherKey.holds(token));
    // Tokens filed under a different key hash are not loaded at all, rather than loaded and
    // refused later.
    EXPECT_EQ(otherKey.size(), 0u);

    // The key changes: every token stops counting, in memory and in the file.
    again.rebind("$argon2id$second");
    EXPECT_FALSE(again.holds(token));
    // The file is rewritten with the new key's line and no digests, so a later start cannot bring
    // the old tokens back.
    EXPECT_EQ(*settings::readSettingsFile(file), "key $argon2id$second\n");
    again.rebind("");
    EXPECT_EQ(*settings::readSettingsFile(file), "");
    EXPECT_EQ(tokensKeyHashOrNone(file), "");
}

TEST(PageTokens, PastTheCountTheOldestStopsCounting)
{
    // Without a path or a writer the tokens live in memory alone. With room for two, issuing the
    // third pushes out the first.
    PageTokens tokens({}, 2, nullptr);
    tokens.load("$argon2id$key");
    const std::string first = tokens.issue();
    const std::string second = tokens.issue();
    const std::string third = tokens.issue();
    EXPECT_NE(first, second);
    EXPECT_FALSE(tokens.holds(first));
    EXPECT_TRUE(tokens.holds(second));
    EXPECT_TRUE(tokens.holds(third));
    // Each character carries 6 bits, so 256 bits need 43 of them without padding.
    EXPECT_EQ(third.size(), 43u) << "256 bits, URL-safe";
}

TEST(PageTokens, AFileNotOfTokensGivesNone)
{
    TemporaryFolder folder;
    const std::string file = folder.file("tokens");
    // The last text names the right key, but the line below it is no digest, so it gives no token
    // either.
    for (const char* text : {"", "nonsense\n", "key $argon2id$key\nnot-a-digest\n"}) {
        settings::writePrivateFile(file, text);
        PageTokens tokens(file, 8, nullptr);
        tokens.load("$argon2id$key");
        EXPECT_EQ(tokens.size(), 0u) << text;
    }
    EXPECT_EQ(tokensKeyHashOrNone(folder.file("missing")), "");
}

TEST(LinkCodes, ACodeCountsForItsLifeOnly)
{
    LinkCodes codes(10min, 2);
    const auto t = LinkCodes::Clock::time_point{};
    const std::string code = codes.make(t);
    // 128 bits at 6 bits a character need 22 characters.
    EXPECT_EQ(code.size(), 22u) << "128 bits, URL-safe";
    EXPECT_TRUE(codes.accepts(code, t + 9min));
    EXPECT_TRUE(codes.accepts(code, t + 9min)) << "several pages may open one link";
    // The end of the life is exclusive: at exactly ten minutes the code is refused.
    EXPECT_FALSE(codes.accepts(code, t + 10min));
    EXPECT_FALSE(codes.accepts("", t));

    const std::string a = codes.make(t);
    const std::string b = codes.make(t);
    const std::string c = codes.make(t);
    EXPECT_FALSE(codes.accepts(a, t)) << "past the count the oldest goes";
    EXPECT_TRUE(codes.accepts(b, t));
    EXPECT_TRUE(codes.accepts(c, t));
    // Clearing ends even codes that are well within their life.
    codes.clear();
    EXPECT_FALSE(codes.accepts(c, t));
}

}  // namespace
}  // namespace marvolt::access
