/*
 * Checks messages and blackouts aimed at single displays or at roles, and the reading of the
 * target lists that name them. Cues are stored per target, and resolve combines what is aimed at a
 * display's handle with what is aimed at its role. Changes go to a file through the writer given
 * at construction, and a later instance sees them after load. The last test covers the helpers
 * that turn JSON into targets and decide whom they reach.
 */
#include "marvolt/channel/TargetedCues.hpp"
#include "marvolt/core/JsonReader.hpp"
#include "marvolt/settings/SettingsFile.hpp"
#include "marvolt/show/Targets.hpp"

#include "../settings/TemporaryFolder.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <gtest/gtest.h>

namespace marvolt::channel {
namespace {

namespace json = boost::json;
using Targets = std::vector<std::string>;

TEST(TargetedCues, ADisplaySeesItsOwnMessageBeforeItsRolesAndBlackoutsOfEither)
{
    TargetedCues cues({}, 8, nullptr);
    EXPECT_EQ(cues.resolve("K7", "confidence"), CuesFor{});
    // One call stores the message under both roles, and each counts as a target of its own.
    ASSERT_TRUE(cues.showMessage({"confidence", "stage"}, {"Wrap up", true}));
    ASSERT_TRUE(cues.showMessage({"K7"}, {"Mic 2", false}));
    ASSERT_TRUE(cues.setBlackout({"audience"}, true));

    // Handles and roles share one set of names. That is why a display whose handle is audience,
    // with no role, is blacked out by a cue meant for the role.
    const struct {
        std::string handle, role;
        std::optional<std::string> message;
        bool blackout;
    } cases[] = {
        {"K7", "confidence", "Mic 2", false},  // its own over its role's
        {"K7", "", "Mic 2", false},           {"Q1", "confidence", "Wrap up", false},
        {"Q1", "stage", "Wrap up", false},    {"Q1", "audience", std::nullopt, true},
        {"Q1", "", std::nullopt, false},  // no role: only what names it
        {"audience", "", std::nullopt, true},
    };
    for (const auto& c : cases) {
        const CuesFor seen = cues.resolve(c.handle, c.role);
        EXPECT_EQ(seen.message ? std::optional(seen.message->text) : std::nullopt, c.message) << c.handle << c.role;
        EXPECT_EQ(seen.blackout, c.blackout) << c.handle << c.role;
    }

    // Hiding the display's own message uncovers the one for its role, which was there all along.
    cues.hideMessage({"K7"});
    EXPECT_EQ(cues.resolve("K7", "confidence").message->text, "Wrap up");
    EXPECT_TRUE(cues.allHaveMessage({"confidence", "stage"}));
    // One target without a message is enough to make this false.
    EXPECT_FALSE(cues.allHaveMessage({"confidence", "backstage"}));
    // Forgetting a target drops its blackout as well as its message.
    cues.forget({"K7", "audience"});
    EXPECT_FALSE(cues.resolve("Q1", "audience").blackout);
}

TEST(TargetedCues, AtMostTheTargetsAllowedAndOnlyRealChangesCount)
{
    TargetedCues cues({}, 2, nullptr);
    // Fills both places, so from here on a message for a new target is refused while one for stage
    // or confidence can still be replaced.
    ASSERT_TRUE(cues.showMessage({"stage", "confidence"}, {"Hi", false}));
    const std::size_t changes = cues.changes();
    // Repeating a message succeeds but leaves the change count alone.
    EXPECT_TRUE(cues.showMessage({"stage"}, {"Hi", false}));
    EXPECT_EQ(cues.changes(), changes) << "the same message again is no change";
    EXPECT_FALSE(cues.showMessage({"backstage"}, {"Hi", false}));
    EXPECT_TRUE(cues.showMessage({"stage"}, {"Bye", false})) << "replacing needs no room";
    EXPECT_FALSE(cues.setBlackout({"a", "b", "c"}, true));
    // Three targets are too many to black out with a limit of 2, but lifting a blackout takes no
    // room and is accepted.
    EXPECT_TRUE(cues.setBlackout({"a", "b", "c"}, false));
    // The refused message left nothing behind.
    EXPECT_TRUE(cues.resolve("x", "backstage").message == std::nullopt);
}

TEST(TargetedCues, KeptInTheirFileAcrossAStart)
{
    TemporaryFolder folder;
    const std::string file = keptCuesPath(folder.file("show.conf"));
    {
        TargetedCues cues(file, 8, settings::writePrivateFile);
        cues.showMessage({"confidence"}, {"Zoë: wrap up \"now\"", true});
        cues.setBlackout({"audience", "K7"}, true);
    }
    TargetedCues again(file, 8, nullptr);
    again.load();
    // The blackout was set as audience, K7 but is listed as K7, audience, in byte order, where
    // capitals come before small letters. Quotes and non-ASCII text come back unchanged.
    EXPECT_EQ(json::serialize(again.listed()),
              R"({"messages":[{"to":"confidence","text":"Zoë: wrap up \"now\"","blink":true}],)"
              R"("blackout":["K7","audience"]})");

    // A file that is not what this writes gives nothing targeted.
    for (const std::string text : {"", "not json", "[]", R"({"messages":[{"to":3}],"blackout":{}})"}) {
        settings::writeSettingsFile(file, text);
        TargetedCues read(file, 8, nullptr);
        read.load();
        EXPECT_TRUE(read.empty()) << text;
    }
}

TEST(Targets, ReadFromAListOrAText)
{
    // Null, an empty list and "all" each give an empty list, which stands for everyone. Repeated
    // names are kept once, in order of first appearance, and a text is split at commas and spaces.
    const struct {
        const char* to;
        Targets targets;
    } read[] = {
        {R"(null)", {}},
        {R"([])", {}},
        {R"("all")", {}},
        {R"(["all"])", {}},
        {R"(["confidence","K7","confidence"])", {"confidence", "K7"}},
        {R"("stage, backstage K7")", {"stage", "backstage", "K7"}},
    };
    for (const auto& c : read) EXPECT_EQ(show::readTargets(core::readJson(c.to), 4), c.targets) << c.to;
    // Inside a list a name may not contain a space or be empty. A number, an object, or five names
    // against the limit of 4 are refused too.
    for (const char* bad : {R"(["a b"])", R"([3])", R"({"role":"stage"})", R"(["a","b","c","d","e"])", R"([""])"}) {
        EXPECT_THROW(show::readTargets(core::readJson(bad), 4), show::BadTargets) << bad;
    }
    // An empty target list reaches every display, even one without a role.
    EXPECT_TRUE(show::reaches({}, "K7", ""));
    EXPECT_TRUE(show::reaches({"stage"}, "K7", "stage"));
    EXPECT_FALSE(show::reaches({"stage"}, "K7", ""));
    EXPECT_EQ(show::roleOf(core::readJson(R"({"displays":{"K7":{"role":"audience"},"Q1":{"role":"king"}}})"), "K7"),
              "audience");
    // A role that is not recognised, such as king, reads as no role at all.
    EXPECT_EQ(show::roleOf(core::readJson(R"({"displays":{"Q1":{"role":"king"}}})"), "Q1"), "");
}

}  // namespace
}  // namespace marvolt::channel
