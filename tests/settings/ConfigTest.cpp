/*
 * Drives the configuration through defaults, loading, changes by key and the save that follows
 * each change. Loading has to come before the first change, because it records the path that set
 * writes to, even when no file is there yet. Each test starts with an empty temporary folder and a
 * configuration holding only defaults; further Config objects read back what the first one saved.
 * The cases also separate content that quietly falls back to the defaults from failures that are
 * thrown.
 */
#include "marvolt/settings/Config.hpp"

#include "TemporaryFolder.hpp"
#include "marvolt/core/JsonReader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace json = boost::json;
using marvolt::settings::Config;
using marvolt::settings::SaveError;

namespace {

// The exact bytes of a saved default configuration, with no newline at the end. Parsed, the same
// text is the expected default map.
const std::string kDefaultFile =
    "{\n"
    "    \"ignoreDisconnectAfter\": 300000,\n"
    "    \"timeOffset\": 0,\n"
    "    \"schedule\": [],\n"
    "    \"scheduleOffset\": 0,\n"
    "    \"warnTime\": 5,\n"
    "    \"version\": \"1.1.0\"\n"
    "}";

// Returns the keys in stored order, so that order can be checked apart from the values.
std::vector<std::string> keysOf(const json::object& object)
{
    std::vector<std::string> keys;
    for (const auto& member : object) {
        keys.emplace_back(member.key());
    }
    return keys;
}

// Must list the keys in the same order as kDefaultFile.
const std::vector<std::string> kKeys = {"ignoreDisconnectAfter", "timeOffset", "schedule",
                                        "scheduleOffset",        "warnTime",   "version"};

}  // namespace

class ConfigTest : public ::testing::Test {
protected:
    // Declared before settings, whose initializer uses it.
    TemporaryFolder folder;
    std::string settings = folder.file("marvolt.conf");
    Config config{"1.1.0"};

    // Takes two checks, because equality of JSON objects says nothing about the order of their
    // keys.
    void expectDefaults() const
    {
        EXPECT_EQ(json::value(config.get()), marvolt::core::readJson(kDefaultFile));
        EXPECT_EQ(keysOf(config.get()), kKeys);
    }
};

TEST_F(ConfigTest, StartsWithTheDefaultsAndNoFile)
{
    expectDefaults();
    EXPECT_FALSE(config.configFile.has_value());
    // The kind matters for saving: a double would be written as 300000.0.
    EXPECT_TRUE(config.get("ignoreDisconnectAfter").is_int64());
    EXPECT_EQ(config.get("warnTime"), 5);
    EXPECT_EQ(config.get("version"), "1.1.0");
}

TEST_F(ConfigTest, GetFallsBackOnlyForKeysTheMapLacks)
{
    EXPECT_TRUE(config.get("unknown").is_null());
    EXPECT_EQ(config.get("unknown", 3), 3);
    // A stored 0 counts as present, so the fallback of 42 is not used.
    EXPECT_EQ(config.get("timeOffset", 42), 0);
}

TEST_F(ConfigTest, AMissingFileKeepsTheDefaultsAndIsCreatedByTheFirstChange)
{
    config.parseConfigFile(settings);
    expectDefaults();
    EXPECT_EQ(config.configFile, settings);
    EXPECT_FALSE(fs::exists(settings));

    // 5 is already the value of warnTime, yet the call still saves, and the file can be compared
    // with the untouched defaults.
    config.set("warnTime", 5);
    EXPECT_EQ(readFile(settings), kDefaultFile);
}

TEST_F(ConfigTest, ContentThatIsNotAJsonObjectKeepsTheDefaultsAndTheFileUntouched)
{
    // Broken JSON, trailing text, a byte order mark, a number too large for a double and valid
    // JSON of the wrong shape all end the same way. Nothing is taken in part: the cut-off third
    // entry has a readable warnTime of 10, but the default 5 stays. The empty object is valid and
    // simply supplies no members.
    const std::string contents[] = {
        "",
        "{}",
        "{\"warnTime\": 10",
        "{\"warnTime\": 10} trailing",
        "\xEF\xBB\xBF{\"warnTime\": 10}",
        "{\"warnTime\": 1e400}",
        "{\"warnTime\": NaN}",
        "[{\"warnTime\": 10}]",
        "[\"warnTime\"]",
        "\"warnTime\"",
        "10",
        "null",
    };
    for (const auto& content : contents) {
        // A new object for each entry keeps one load from affecting the next. The fixture's config
        // never loads here, so it serves as the reference for the defaults.
        Config fresh("1.1.0");
        writeFile(settings, content);
        EXPECT_NO_THROW(fresh.parseConfigFile(settings)) << content;
        EXPECT_EQ(json::value(fresh.get()), json::value(config.get())) << content;
        EXPECT_EQ(fresh.configFile, settings);
        EXPECT_EQ(readFile(settings), content);
    }
}

TEST_F(ConfigTest, ACutOffFileIsOverwrittenWholeByTheFirstChange)
{
    writeFile(settings, "{\"warnTime\": 10, \"sched");
    config.parseConfigFile(settings);
    // Setting the default value makes the expected file equal kDefaultFile, which shows that the
    // 10 before the cut was not picked up.
    config.set("warnTime", 5);
    EXPECT_EQ(readFile(settings), kDefaultFile);
}

TEST_F(ConfigTest, TakesKnownMembersExceptTheVersionAndDropsTheRest)
{
    // The keys come in a different order from the defaults, one is unknown, and the version
    // differs from the one given to the constructor.
    writeFile(settings, R"({"extra": true, "version": "0.9.0", "warnTime": 10, "schedule": [{"title": "Doors"}]})");
    config.parseConfigFile(settings);
    EXPECT_EQ(keysOf(config.get()), kKeys);
    EXPECT_EQ(config.get("warnTime"), 10);
    EXPECT_EQ(config.get("version"), "1.1.0");

    config.set("scheduleOffset", 3);
    // One change writes the whole map, so the loaded warnTime and schedule are saved too, while
    // "extra" is gone from the file.
    EXPECT_EQ(readFile(settings),
              "{\n"
              "    \"ignoreDisconnectAfter\": 300000,\n"
              "    \"timeOffset\": 0,\n"
              "    \"schedule\": [\n"
              "        {\n"
              "            \"title\": \"Doors\"\n"
              "        }\n"
              "    ],\n"
              "    \"scheduleOffset\": 3,\n"
              "    \"warnTime\": 10,\n"
              "    \"version\": \"1.1.0\"\n"
              "}");
}

TEST_F(ConfigTest, KeepsWhateverKindTheFileGives)
{
    writeFile(settings, R"({"timeOffset": null, "warnTime": "ten", "scheduleOffset": 1e3,
                            "ignoreDisconnectAfter": 1500.0, "schedule": {"b": 1, "a": "caf\u00e9"}})");
    config.parseConfigFile(settings);
    // A null from the file is a stored value, so the fallback of 0 does not apply.
    EXPECT_TRUE(config.get("timeOffset", 0).is_null());
    EXPECT_EQ(config.get("warnTime"), "ten");
    EXPECT_TRUE(config.get("scheduleOffset").is_double());

    config.set("timeOffset", 7);
    const std::string saved = readFile(settings);
    EXPECT_EQ(saved,
              "{\n"
              "    \"ignoreDisconnectAfter\": 1500.0,\n"
              "    \"timeOffset\": 7,\n"
              "    \"schedule\": {\n"
              "        \"b\": 1,\n"
              "        \"a\": \"caf\\u00e9\"\n"
              "    },\n"
              "    \"scheduleOffset\": 1000.0,\n"
              "    \"warnTime\": \"ten\",\n"
              "    \"version\": \"1.1.0\"\n"
              "}");
}

TEST_F(ConfigTest, SetKeepsTheKeysPlace)
{
    config.parseConfigFile(settings);
    // Changed in the reverse of their stored order, to show that set replaces a value in place and
    // does not move its key to the end.
    config.set("schedule", json::array{1, 2});
    config.set("ignoreDisconnectAfter", 10);
    EXPECT_EQ(keysOf(config.get()), kKeys);
    EXPECT_EQ(config.get("schedule"), (json::array{1, 2}));
}

TEST_F(ConfigTest, NumbersComeBackExactlyThroughSaveAndLoad)
{
    // Includes doubles that need 17 digits, values written with an exponent, negative zero, and
    // the largest signed and unsigned 64-bit integers, the last of which fits only the unsigned
    // kind.
    const json::array numbers = {
        449.65000000000003,    0.30000000000000004,    -123456.78901234567, 1e-05, 1e16, -0.0, 1500.0,
        9223372036854775807LL, 18446744073709551615ULL};
    config.parseConfigFile(settings);
    config.set("schedule", numbers);
    config.set("timeOffset", 1714567890123.0);

    Config loaded("1.1.0");
    loaded.parseConfigFile(settings);
    const json::value schedule = loaded.get("schedule");
    const json::array& read = schedule.as_array();
    ASSERT_EQ(read.size(), numbers.size());
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        EXPECT_EQ(read[index].kind(), numbers[index].kind()) << index;
        if (numbers[index].is_double()) {
            // Comparing bits tells -0.0 from 0.0, which == treats as equal.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(read[index].get_double()),
                      std::bit_cast<std::uint64_t>(numbers[index].get_double()))
                << index;
        } else {
            EXPECT_EQ(read[index], numbers[index]) << index;
        }
    }
    EXPECT_EQ(loaded.get("timeOffset"), 1714567890123.0);
    EXPECT_TRUE(loaded.get("timeOffset").is_double());
}

TEST_F(ConfigTest, ASettingsFileReachedThroughALinkKeepsTheLink)
{
    writeFile(folder.file("show.conf"), R"({"warnTime": 10})");
    // The relative target is resolved from the folder that holds the link, not from the working
    // folder.
    fs::create_symlink("show.conf", settings);
    config.parseConfigFile(settings);
    config.set("scheduleOffset", 3);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(settings)));
    // Reads the target directly: if the save had replaced the link with a file, scheduleOffset
    // would still be 0 here.
    Config loaded("1.1.0");
    loaded.parseConfigFile(folder.file("show.conf"));
    EXPECT_EQ(loaded.get("warnTime"), 10);
    EXPECT_EQ(loaded.get("scheduleOffset"), 3);
}

TEST_F(ConfigTest, AFailedSaveKeepsTheNewValueInMemory)
{
    // The parent folder does not exist. Loading treats that like a missing file, so the failure
    // only shows when saving.
    config.parseConfigFile(folder.file("missing/marvolt.conf"));
    expectDefaults();
    EXPECT_THROW(config.set("warnTime", 10), SaveError);
    EXPECT_EQ(config.get("warnTime"), 10);
    // A second failing change must not undo the first, so both values are checked afterwards.
    EXPECT_THROW(config.set("scheduleOffset", 2), SaveError);
    EXPECT_EQ(config.get("warnTime"), 10);
    EXPECT_EQ(config.get("scheduleOffset"), 2);
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(ConfigTest, AFailedSaveLeavesTheEarlierFileWhole)
{
    config.parseConfigFile(settings);
    config.set("warnTime", 10);
    const std::string earlier = readFile(settings);
    EXPECT_THROW(config.set("timeOffset", std::numeric_limits<double>::infinity()), SaveError);  // no JSON form
    // Memory and file now differ on purpose: the infinity stays in the map while the file keeps
    // its earlier text.
    EXPECT_TRUE(std::isinf(config.get("timeOffset").as_double()));
    EXPECT_EQ(readFile(settings), earlier);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"marvolt.conf"});
}

TEST_F(ConfigTest, SavingWithoutASettingsFileFails)
{
    // No file was loaded, so there is no path to write to.
    EXPECT_THROW(config.set("warnTime", 1), SaveError);
}

TEST_F(ConfigTest, LoadFailuresOtherThanMissingOrInvalidJsonEndTheStart)
{
    // Something exists under the name but cannot be read as a file, which is not the same as a
    // missing file.
    fs::create_directory(settings);
    EXPECT_THROW(config.parseConfigFile(settings), std::runtime_error);

    // Bad UTF-8 throws where bad JSON does not. The second entry shows the difference: valid text
    // after the closing brace would merely keep the defaults, but a lone \xC3 there is an error.
    // The third is a surrogate encoded as UTF-8, which the encoding forbids.
    const std::string invalidUtf8[] = {
        "{\"warnTime\": \"\xFF\"}",
        "{\"warnTime\": 10}\xC3",
        "\xED\xA0\x80",
    };
    for (const auto& content : invalidUtf8) {
        Config fresh("1.1.0");
        writeFile(folder.file("bytes.conf"), content);
        EXPECT_THROW(fresh.parseConfigFile(folder.file("bytes.conf")), std::runtime_error);
        EXPECT_EQ(json::value(fresh.get()), json::value(config.get()));
    }
}
