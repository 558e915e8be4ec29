/*
 * Checks where readKeySetting takes the operator key from, what it refuses and which hash the
 * result carries. Its arguments are the key text, the path of a key file, the path of the kept
 * hash and, in the last test, a hash from an earlier run. A null text or path means that source is
 * not set, which differs from one that is set but empty. Refusals arrive as exceptions, which a
 * helper turns into their message so that the tests can compare text.
 */
#include "marvolt/access/KeySetting.hpp"

#include "../settings/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace marvolt::access {
namespace {

void writeText(const std::string& path, const std::string& text)
{
    // Binary mode keeps line ends and NUL bytes as given. The unnamed stream closes at the end of
    // the statement, so the text is written before anything reads it.
    std::ofstream(path, std::ios::binary) << text;
}

/// The message of the KeySettingError that reading throws, or "" when it throws none.
std::string refusal(const char* keyText, const char* keyFile, const std::string& kept)
{
    // Only KeySettingError is caught; another exception type escapes and fails the test.
    try {
        readKeySetting(keyText, keyFile, kept);
    } catch (const KeySettingError& error) {
        return error.what();
    }
    return "";
}

TEST(ReadKeySetting, TheEnvironmentWinsOverTheKeptKey)
{
    TemporaryFolder folder;
    const std::string kept = keptKeyPath(folder.file("show.conf"));
    EXPECT_EQ(kept, folder.file("show.conf.operator-key"));
    // The kept file holds a hash of the key and a line end, not the key itself.
    writeText(kept, hashKey("kept-key-123") + "\n");

    KeySetting fromEnvironment = readKeySetting("stage-crew-42", nullptr, kept);
    EXPECT_EQ(fromEnvironment.source, KeySource::Environment);
    EXPECT_TRUE(fromEnvironment.key->matches("stage-crew-42"));
    EXPECT_FALSE(fromEnvironment.key->matches("kept-key-123"));

    // A key read from a named file counts as coming from the environment too, and it also wins
    // over the kept one.
    writeText(folder.file("key"), "from-a-file-1\r\n");
    KeySetting fromFile = readKeySetting(nullptr, folder.file("key").c_str(), kept);
    EXPECT_EQ(fromFile.source, KeySource::Environment);
    EXPECT_TRUE(fromFile.key->matches("from-a-file-1")) << "the line end is not part of the key";

    KeySetting fromKept = readKeySetting(nullptr, nullptr, kept);
    EXPECT_EQ(fromKept.source, KeySource::KeptFile);
    EXPECT_TRUE(fromKept.key->matches("kept-key-123"));

    // With no kept file the result is the source None, not an error.
    std::filesystem::remove(kept);
    EXPECT_EQ(readKeySetting(nullptr, nullptr, kept).source, KeySource::None);
}

TEST(ReadKeySetting, RefusesWhatCannotBeAKeyWithoutSayingTheKey)
{
    TemporaryFolder folder;
    const std::string kept = folder.file("show.conf.operator-key");
    writeText(folder.file("short"), "tiny-17\n");
    writeText(folder.file("empty"), "\n");
    struct Case {
        const char* keyText;
        std::string keyFile;  // "" for none
        std::string message;
    };
    // The third row is refused although its key text is valid, because a file is named as well.
    // The last row names a folder, and its expected text stops before the reason.
    const Case cases[] = {
        {"", "", "the operator key is empty (MARVOLT_OPERATOR_KEY)"},
        {"tiny-17", "", "the operator key is shorter than 8 characters (MARVOLT_OPERATOR_KEY)"},
        {"stage-crew-42", folder.file("short"), "set only one of MARVOLT_OPERATOR_KEY and MARVOLT_OPERATOR_KEY_FILE"},
        {nullptr, folder.file("short"), "the operator key is shorter than 8 characters (MARVOLT_OPERATOR_KEY_FILE)"},
        {nullptr, folder.file("empty"), "the operator key is empty (MARVOLT_OPERATOR_KEY_FILE)"},
        {nullptr, folder.file("missing"),
         "cannot read MARVOLT_OPERATOR_KEY_FILE \"" + folder.file("missing") + "\": no such file"},
        {nullptr, folder.path().string(), "cannot read MARVOLT_OPERATOR_KEY_FILE"},
    };
    for (const Case& c : cases) {
        const std::string message = refusal(c.keyText, c.keyFile.empty() ? nullptr : c.keyFile.c_str(), kept);
        EXPECT_TRUE(message.starts_with(c.message)) << message;
        // The short key must not show up in a message, whichever way it came in.
        EXPECT_EQ(message.find("tiny-17"), std::string::npos) << message;
    }
}

TEST(ReadKeySetting, AKeptFileWithoutAHashStopsTheStart)
{
    TemporaryFolder folder;
    const std::string kept = folder.file("show.conf.operator-key");
    // An empty kept file is refused, not taken as having no key. The last text needs its length of
    // 16 spelled out, since a plain C string would end at the NUL.
    for (const std::string& text :
         std::vector<std::string>{"", "front-of-house\n", "$argon2id$\n", std::string("$argon2id$v=19\0x", 16)}) {
        writeText(kept, text);
        EXPECT_NE(refusal(nullptr, nullptr, kept).find("holds no key hash"), std::string::npos) << text;
    }
}

// What is bound to a key (the pages' tokens) names it by its hash: a key of the environment
// keeps the hash it had on an earlier run, and a changed key gets a new one.
TEST(ReadKeySetting, AKeyOfTheEnvironmentKeepsTheHashItWasBoundTo)
{
    const std::string earlier = hashKey("stage-crew-42");
    // The hash handed in fits the key, so it comes back unchanged.
    EXPECT_EQ(readKeySetting("stage-crew-42", nullptr, "/nonexistent/kept", earlier).key->hash(), earlier);
    const std::string other = hashKey("another-key-1");
    // A hash of another key, no hash and a text that is no hash each lead to a new hash that fits
    // the current key.
    for (const std::string& bound : {other, std::string(), std::string("not a hash")}) {
        const KeySetting changed = readKeySetting("stage-crew-42", nullptr, "/nonexistent/kept", bound);
        EXPECT_NE(changed.key->hash(), bound);
        EXPECT_TRUE(OperatorKey::hashMatches(changed.key->hash(), "stage-crew-42"));
    }
}

}  // namespace
}  // namespace marvolt::access
