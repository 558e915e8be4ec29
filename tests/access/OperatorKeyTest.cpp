/*
 * Checks that keys of fewer than eight characters are refused, and that a key given as plain text
 * or as a hash matches its own text and none of the near misses tried. The hash tests hand
 * hashKey's result to both isKeyHash and OperatorKey::hashed, so the three have to agree on one
 * text form.
 */
#include "marvolt/access/OperatorKey.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marvolt::access {
namespace {

TEST(KeyProblem, EmptyAndShortKeysByCharactersNotBytes)
{
    struct Case {
        std::string text;
        bool refused;
    };
    const Case cases[] = {
        {"", true},
        {"seven77", true},
        {"eight888", false},
        {"sechs\xc3\xa4\xc3\xa4", true},             // 7 characters in 9 bytes
        {"sieben\xc3\xa4\xc3\xa4", false},           // 8 characters
        {"\xf0\x9f\x8e\xad\xf0\x9f\x8e\xad", true},  // 2 characters in 8 bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyProblem(c.text).has_value(), c.refused) << c.text;
    }
}

TEST(OperatorKey, PlainKeyMatchesItselfOnly)
{
    OperatorKey key = OperatorKey::plain("stage-crew-42");
    EXPECT_TRUE(key.matches("stage-crew-42"));
    // The last entry is the right key plus a NUL, 14 bytes in all, so a comparison that stops at
    // the first NUL would accept it.
    for (const std::string& wrong : std::vector<std::string>{"", "stage-crew-4", "stage-crew-421", "Stage-crew-42",
                                                             std::string("stage-crew-42\0", 14)}) {
        EXPECT_FALSE(key.matches(wrong)) << wrong;
    }
    EXPECT_TRUE(key.hash().empty());
}

TEST(OperatorKey, HashedKeyMatchesBeforeAndAfterItWasVerifiedOnce)
{
    const std::string hash = hashKey("front-of-house");
    EXPECT_TRUE(isKeyHash(hash));
    EXPECT_EQ(hash.find("front-of-house"), std::string::npos);
    EXPECT_NE(hashKey("front-of-house"), hash) << "salted";

    OperatorKey key = OperatorKey::hashed(hash);
    // Asked first, while no key has been verified yet, so this answer has to come from the hash
    // itself.
    EXPECT_FALSE(key.matches("front-of-housf"));
    EXPECT_TRUE(key.matches("front-of-house"));
    // Now recognised through the digest of the verified key: the wrong one stays wrong.
    EXPECT_FALSE(key.matches("front-of-housf"));
    EXPECT_TRUE(key.matches("front-of-house"));

    OperatorKey moved = std::move(key);
    EXPECT_TRUE(moved.matches("front-of-house"));
    EXPECT_FALSE(key.matches("front-of-house")) << "a moved-from key matches nothing";
}

TEST(IsKeyHash, OnlyTheFormHashKeyMakes)
{
    // Parameters with nothing after them and another Argon2 variant are refused too, so a look at
    // the first few characters is not enough.
    for (const std::string& text : std::vector<std::string>{
             "", "front-of-house", "$argon2id$", "$argon2id$v=19$m=65536,t=2,p=1$", "$argon2i$v=19$m=4096,t=3,p=1$abc",
             "$2b$10$abcdefghijklmnopqrstuv", std::string(200, '$')}) {
        EXPECT_FALSE(isKeyHash(text)) << text;
    }
}

}  // namespace
}  // namespace marvolt::access
