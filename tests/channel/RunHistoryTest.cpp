/*
 * Checks a bounded history of runs that gives back the newest first, forgets runs of removed items
 * and survives a restart through its file. An empty path with a null writer keeps a history in
 * memory only.
 */
#include "marvolt/channel/RunHistory.hpp"
#include "marvolt/settings/SettingsFile.hpp"

#include "../settings/TemporaryFolder.hpp"

#include <boost/json/value.hpp>
#include <gtest/gtest.h>

namespace marvolt::channel {
namespace {

namespace json = boost::json;

// Takes the item as a JSON value, so that a run can have a null, numeric or text item. The
// revision tells the runs apart in the checks.
json::object runOf(json::value item, int revision)
{
    return json::object{{"revision", revision}, {"mode", "cue"}, {"item", std::move(item)}};
}

TEST(RunHistory, KeepsTheNewestAndGivesThemBackNewestFirst)
{
    RunHistory history({}, 3, nullptr);
    for (int revision = 1; revision <= 5; ++revision) history.keep(runOf("a", revision));
    EXPECT_EQ(history.size(), 3u);
    // With room for 3, keeping revisions 1 to 5 pushes out 1 and 2. Each takeLast also removes
    // what it returns, so a fourth call finds nothing.
    for (int revision : {5, 4, 3}) EXPECT_EQ(history.takeLast()->at("revision"), revision);
    EXPECT_FALSE(history.takeLast());
}

TEST(RunHistory, AnEditForgetsTheStatesOfItemsItRemoved)
{
    RunHistory history({}, 8, nullptr);
    history.keep(runOf(nullptr, 1));
    history.keep(runOf("gone", 2));
    history.keep(runOf(7, 3));  // an id written as a number
    history.keep(runOf("kept", 4));
    // The number 7 matches the text "7", and a run with a null item belongs to no item and stays.
    // Only revision 2 goes.
    history.keepOnlyItems({"kept", "7"});
    std::vector<std::int64_t> left;
    while (auto run = history.takeLast()) left.push_back(run->at("revision").as_int64());
    EXPECT_EQ(left, (std::vector<std::int64_t>{4, 3, 1}));
}

TEST(RunHistory, KeptInItsFileAcrossAStart)
{
    TemporaryFolder folder;
    const std::string file = keptHistoryPath(folder.file("show.conf"));
    {
        RunHistory history(file, 8, settings::writePrivateFile);
        history.keep(runOf("a", 1));
        history.keep(runOf("b", 2));
        history.takeLast();
    }
    // Runs a and b were kept and b was taken back, so one run is left: taking is stored as well as
    // keeping.
    RunHistory again(file, 8, nullptr);
    again.load();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.takeLast()->at("item"), "a");
    // Empty, wrongly shaped, cut off or plain text content all load as an empty history, without
    // an exception.
    for (const std::string text : {"", "{}", "[1, \"x\"", "not json"}) {
        settings::writeSettingsFile(file, text);
        RunHistory read(file, 8, nullptr);
        read.load();
        EXPECT_EQ(read.size(), 0u) << text;
    }
}

}  // namespace
}  // namespace marvolt::channel
