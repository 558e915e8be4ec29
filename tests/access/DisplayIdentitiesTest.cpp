/*
 * Exercises the store that binds a display's handle to a proof, from a first check through
 * remembering, forgetting and reloading to expiry. Two tests pass a null writer and work on the
 * store in memory. The other two let one store write its file and a second one load it, so what
 * they check has to survive in the text of the file. The times are plain numbers handed in by the
 * tests, so nothing waits on a clock.
 */
#include "marvolt/access/DisplayIdentities.hpp"

#include "marvolt/settings/SettingsFile.hpp"

#include "../settings/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace marvolt::access {
namespace {

// Both proofs have the same length and form and differ only in their first five letters, so a
// refusal can't come from the form.
const std::string kProof = "stageProof-0123456789ab";
const std::string kOther = "guestProof-0123456789ab";

TEST(DisplayIdentities, AProofTakesItsHandleAndNoOtherDoes)
{
    DisplayIdentities known({}, 8, nullptr);
    EXPECT_EQ(known.check("STAGE", kProof), ProofCheck::Unknown);
    known.remember("STAGE", kProof, 100);
    EXPECT_EQ(known.check("STAGE", kProof), ProofCheck::Proven);
    // The last value is the right proof with one character more, so a matching beginning is not
    // enough.
    for (const std::string& wrong : {kOther, std::string(), std::string("short"), kProof + "x"}) {
        EXPECT_EQ(known.check("STAGE", wrong), ProofCheck::Refused) << wrong;
    }
    known.keepUnclaimed("OLD", 100);
    known.keepUnclaimed("STAGE", 100);
    EXPECT_EQ(known.check("OLD", kOther), ProofCheck::Unclaimed);
    EXPECT_EQ(known.check("STAGE", kProof), ProofCheck::Proven) << "a proven handle stays its display's";
    EXPECT_TRUE(known.forget("STAGE"));
    EXPECT_FALSE(known.forget("STAGE"));
    EXPECT_EQ(known.check("STAGE", kProof), ProofCheck::Unknown);

    // Only proofs of the page's form are kept.
    known.remember("WEAK", "short", 100);
    EXPECT_EQ(known.check("WEAK", "short"), ProofCheck::Unknown);
}

TEST(DisplayIdentities, KeptAsDigestsAcrossAStart)
{
    TemporaryFolder folder;
    const std::string file = keptIdentitiesPath(folder.file("show.conf"));
    DisplayIdentities known(file, 8, settings::writePrivateFile);
    known.remember("STAGE", kProof, 100);
    known.keepUnclaimed("OLD", 200);
    // The first store still exists here, so its writes must be done by the time its calls return.
    const std::string text = *settings::readSettingsFile(file);
    EXPECT_EQ(text.find(kProof), std::string::npos) << text;

    // Neither added line is a valid entry. Loading has to skip them and still keep the two good
    // ones.
    settings::writePrivateFile(file, text + "broken line\nX nothex 5\n");
    DisplayIdentities again(file, 8, nullptr);
    again.load();
    EXPECT_EQ(again.size(), 2u);
    EXPECT_EQ(again.check("STAGE", kProof), ProofCheck::Proven);
    EXPECT_EQ(again.check("OLD", kProof), ProofCheck::Unclaimed);
}

TEST(DisplayIdentities, KeepTheOrderDisplaysFirstCameInAcrossAStart)
{
    TemporaryFolder folder;
    const std::string file = keptIdentitiesPath(folder.file("show.conf"));
    {
        DisplayIdentities known(file, 8, settings::writePrivateFile);
        known.remember("WALL", kProof, 300);
        known.remember("DESK", kOther, 100);
        known.remember("WALL", kProof, 400);  // again: keeps its place
        // OLD has the earliest time but comes third: the place follows the order of the calls, not
        // the times.
        known.keepUnclaimed("OLD", 50);
    }
    DisplayIdentities again(file, 8, settings::writePrivateFile);
    again.load();
    EXPECT_EQ(again.order("WALL"), 1u);
    EXPECT_EQ(again.order("DESK"), 2u);
    EXPECT_EQ(again.order("OLD"), 3u);
    EXPECT_EQ(again.order("NONE"), std::nullopt);

    // A file of an earlier version has no order: its displays come after, longest seen first.
    const std::string digest(64, 'a');
    // C brings its own place, 7. A (100) and B (200) have none and get 8 and 9 by time, although B
    // stands first in the file.
    settings::writePrivateFile(file, "B " + digest + " 200\nA " + digest + " 100\nC " + digest + " 50 7\n");
    again.load();
    EXPECT_EQ(again.order("C"), 7u);
    EXPECT_EQ(again.order("A"), 8u);
    EXPECT_EQ(again.order("B"), 9u);
    again.remember("D", kProof, 300);
    EXPECT_EQ(again.order("D"), 10u);
    // A zero, a non-number and a surplus field each cost the whole line. The size of 0 also shows
    // that loading replaces what the store held.
    for (const std::string bad : {" 5 0", " 5 x", " 5 1 2"}) {
        settings::writePrivateFile(file, "E " + digest + bad + "\n");
        again.load();
        EXPECT_EQ(again.size(), 0u) << bad;
    }
}

TEST(DisplayIdentities, TheLongestUnseenGoFirst)
{
    DisplayIdentities known({}, 2, nullptr);
    known.remember("A", kProof, 100);
    known.remember("B", kProof, 200);
    known.seen("A", 100 + 4000);  // seen again: now the newer
    // The store holds two. With A at 4100 and B at 200, B makes room for C.
    known.remember("C", kProof, 300);
    EXPECT_EQ(known.check("B", kProof), ProofCheck::Unknown) << "past the count";
    EXPECT_EQ(known.check("A", kProof), ProofCheck::Proven);

    // At 5100 with a limit of 1000, C (300) has been unseen for 4800 and goes. A (4100) is at
    // exactly 1000 and stays.
    const std::vector<std::string> gone = known.expire(4100 + 1000, 1000);
    EXPECT_EQ(gone, std::vector<std::string>{"C"});
    EXPECT_EQ(known.size(), 1u);
}

}  // namespace
}  // namespace marvolt::access
