/*
 * Runs SettingsWriter on an io_context against files in a temporary folder. The tests queue saves
 * first and then call loop.run(), so whatever they check before that call is the state with no
 * answer given yet. Each answer records what it sees, and the checks after the loop compare those
 * records with the file and with settingsToTell(). The last test stands apart and holds
 * fitsSettingsText to the length that writeSettingsText really produces.
 */
#include "marvolt/settings/SettingsWriter.hpp"

#include "TemporaryFolder.hpp"
#include "marvolt/core/JsonReader.hpp"
#include "marvolt/settings/Config.hpp"
#include "marvolt/settings/SettingsText.hpp"

#include <boost/json/value.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <vector>
#include <iterator>

namespace json = boost::json;
using marvolt::settings::Config;
using marvolt::settings::SettingsWriter;

namespace {

// Reads the file anew on each call, so an answer sees what is on disk at that moment and not what
// config holds in memory.
json::value storedSchedule(const std::string& path)
{
    std::ifstream in(path);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return marvolt::core::readJson(text).at("schedule");
}

TEST(SettingsWriter, GathersTheRequestsMadeDuringAWriteIntoTheNext)
{
    TemporaryFolder folder;
    Config config{"1.1.0"};
    config.configFile = folder.file("marvolt.conf");
    boost::asio::io_context loop;
    SettingsWriter writer{config, loop, std::chrono::milliseconds{100}};

    std::vector<std::pair<int, json::value>> answers;  // request, schedule on file when answered
    const auto request = [&](int number) {
        config.put("schedule", json::array{number});
        // The number is captured by value because the answer comes in loop.run(), long after this
        // call has returned.
        writer.save([&, number](bool saved) {
            EXPECT_TRUE(saved);
            answers.emplace_back(number, storedSchedule(*config.configFile));
            // What displays are told of is on file.
            EXPECT_EQ(writer.settingsToTell().at("schedule"), answers.back().second);
        });
    };
    request(1);
    for (int number = 2; number <= 5; ++number) request(number);
    // While the first write runs, displays are told of what the file held before.
    EXPECT_EQ(writer.settingsToTell().at("schedule"), json::array());
    loop.run();

    ASSERT_EQ(answers.size(), 5u);
    // By the time of this answer memory already holds [5], yet the file must show [1]: the first
    // write works on the settings as they were before request 2 changed them.
    EXPECT_EQ(answers[0], (std::pair<int, json::value>{1, json::array{1}}));
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(answers[i].second, json::array{5}) << "one write for the four gathered requests";
    }
    EXPECT_EQ(writer.settingsToTell().at("schedule"), json::array{5});
}

TEST(SettingsWriter, AFailedSaveIsAnsweredAndTheSettingsInMemoryAreToldFromThenOn)
{
    TemporaryFolder folder;
    Config config{"1.1.0"};
    // The folder "missing" is never created, so the file cannot be opened for writing.
    config.configFile = folder.file("missing/marvolt.conf");
    boost::asio::io_context loop;
    SettingsWriter writer{config, loop, std::chrono::milliseconds{0}};
    config.put("warnTime", 9);
    bool answered = false;
    writer.save([&](bool saved) {
        EXPECT_FALSE(saved);
        answered = true;
    });
    loop.run();
    EXPECT_TRUE(answered);
    EXPECT_EQ(writer.settingsToTell().at("warnTime"), json::value(9));
}

TEST(SettingsWriter, AnyFailureOfAWriteIsAFailedSaveAndTheNextWriteWorks)
{
    TemporaryFolder folder;
    Config config{"1.1.0"};
    config.configFile = folder.file("marvolt.conf");
    boost::asio::io_context loop;
    int writes = 0;
    SettingsWriter writer{config, loop, std::chrono::milliseconds{0},
                          [&](const std::string& path, const json::object& settings) {
                              // The first write fails with bad_alloc, which is no runtime_error,
                              // and later calls reach the real Config::save.
                              if (++writes == 1) throw std::bad_alloc();
                              Config::save(path, settings);
                          }};
    std::vector<bool> answers;
    config.put("schedule", json::array{1});
    writer.save([&](bool saved) {
        answers.push_back(saved);
        config.put("schedule", json::array{2});
        // This save is asked for inside the answer to the failed one, so the writer must take new
        // requests at that point.
        writer.save([&](bool savedAgain) { answers.push_back(savedAgain); });
    });
    loop.run();
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_EQ(storedSchedule(*config.configFile), json::array{2});
}

TEST(FitsSettingsText, CountsTheFileFormExactly)
{
    const char* const texts[] = {
        R"([])",
        R"({})",
        R"("a\"b\\c\n\u0001\u007f é € 🎤")",
        R"([1, -2.5, 1e300, true, null])",
        R"({"a": [[], {}, [1, [2, [3]]]], "b": {"c": "d"}})",
        R"([[[[[[0, 0, 0]]]]]])",
    };
    for (const char* text : texts) {
        const json::value value = marvolt::core::readJson(text);
        // The form of a setting: the value's lines indented one level deeper.
        const json::value wrapped = json::object{{"k", value}};
        // The 13 characters around the value are the brace and line feed (2), four spaces, "k"
        // with its quotes (3), colon and space (2), line feed and brace (2).
        const std::size_t size = marvolt::settings::writeSettingsText(wrapped).size() - 13;  // {\n    "k": ...\n}
        EXPECT_TRUE(marvolt::settings::fitsSettingsText(value, 1, size)) << text;
        EXPECT_FALSE(marvolt::settings::fitsSettingsText(value, 1, size - 1)) << text;
    }
}

}  // namespace
