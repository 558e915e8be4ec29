// The shared table of time texts (tests/shared/time-text-cases.json), which the page's tests
// read too: the server reads a start, a duration or an instant as the page does, and refuses
// what the page refuses, however long the text.
#include "marvolt/show/TimeTexts.hpp"

#include "marvolt/show/Schedule.hpp"
#include "tests/show/SharedTable.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <string>

namespace marvolt::show {
namespace {

namespace json = boost::json;

/// The case's text, with its blanks before it.
std::string caseText(const json::object& row)
{
    const json::value* blanks = row.if_contains("blanks");
    const std::size_t count = blanks != nullptr ? static_cast<std::size_t>(blanks->to_number<double>()) : 0;
    return std::string(count, ' ') + std::string(row.at("text").as_string());
}

/// A label for the case that stays short.
std::string caseLabel(const std::string& text)
{
    return text.size() > 60 ? std::to_string(text.size()) + " characters ending " + text.substr(text.size() - 30)
                            : '"' + text + '"';
}

TEST(TimeTexts, StartsReadAsThePageReadsThem)
{
    const json::value table = loadSharedTable(MARVOLT_TIME_TEXT_CASES);
    for (const json::value& value : table.at("starts").as_array()) {
        const json::object& row = value.as_object();
        const std::string text = caseText(row);
        const std::optional<int> seconds = parseStart(text);
        if (row.at("seconds").is_null()) {
            EXPECT_FALSE(seconds.has_value()) << caseLabel(text);
        } else {
            EXPECT_EQ(seconds, row.at("seconds").to_number<int>()) << caseLabel(text);
        }
    }
}

TEST(TimeTexts, DurationsReadAsThePageReadsThem)
{
    const json::value table = loadSharedTable(MARVOLT_TIME_TEXT_CASES);
    for (const json::value& value : table.at("durations").as_array()) {
        const json::object& row = value.as_object();
        const std::string text = caseText(row);
        // As a duration field, with the bounds the field has.
        const ScheduleRead read =
            readSchedule(json::object{{"items", json::array{json::object{{"start", "09:00"}, {"duration", text}}}}});
        if (row.at("minutes").is_null()) {
            EXPECT_FALSE(read.ok) << caseLabel(text);
        } else {
            ASSERT_TRUE(read.ok) << caseLabel(text) << ": " << read.error;
            EXPECT_EQ(read.schedule.items.at(0).duration, row.at("minutes").to_number<double>()) << caseLabel(text);
        }
    }
}

TEST(TimeTexts, InstantsReadAsThePageReadsThem)
{
    const json::value table = loadSharedTable(MARVOLT_TIME_TEXT_CASES);
    for (const json::value& value : table.at("instants").as_array()) {
        const json::object& row = value.as_object();
        const std::string text = caseText(row);
        const std::optional<Millis> ms = parseInstant(text);
        if (row.at("ms").is_null()) {
            EXPECT_FALSE(ms.has_value()) << caseLabel(text);
        } else {
            ASSERT_TRUE(ms.has_value()) << caseLabel(text);
            EXPECT_NEAR(*ms, row.at("ms").to_number<double>(), 0.001) << caseLabel(text);
        }
    }
}

}  // namespace
}  // namespace marvolt::show
