/*
 * Drives an OperatorGate without a key, with a plain key from the environment and with a hashed
 * key kept in a file, and changes the key while the gate is in use. admit returns its verdict,
 * while admitThen passes an Admission to a callback; Answer stores it, and HeldWork keeps slow
 * checks back until a test calls run(). Tests that age wrong keys or link codes pass the time in,
 * so none has to sleep. Every change of key that succeeds writes into a TemporaryFolder; the other
 * gates may name a path that does not exist.
 */
#include "marvolt/access/OperatorGate.hpp"

#include "marvolt/limits/ServerLimits.hpp"

#include "../settings/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace marvolt::access {
namespace {

using namespace std::chrono_literals;

// A file that cannot be opened gives an empty string, because streaming its buffer inserts
// nothing.
std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lowers just the bound on wrong keys and leaves the other limits at their defaults. With it,
// three wrong keys are each answered WrongKey and the next key from that address is answered
// TooMany.
limits::ServerLimits threeWrongKeys()
{
    limits::ServerLimits limits;
    limits.wrongKeys = 3;
    return limits;
}

TEST(IsLoopbackAddress, OnlyThisComputersOwn)
{
    for (const char* yes : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"}) {
        EXPECT_TRUE(isLoopbackAddress(yes)) << yes;
    }
    for (const char* no :
         {"", "localhost", "10.0.0.1", "192.168.1.20", "::", "::ffff:10.0.0.1", "fe80::1", "0.0.0.0", "128.0.0.1"}) {
        EXPECT_FALSE(isLoopbackAddress(no)) << no;
    }
}

TEST(AddressGroup, AnIPv6NetworkCountsAsOneAddress)
{
    // An IPv6 address keeps its first 64 bits: 2001:db8:1:2::1 and
    // 2001:db8:1:2:aaaa:bbbb:cccc:dddd share a group, while 2001:db8:1:3::1 differs in the fourth
    // block and gets another. A mapped IPv4 address is reduced to the plain one, and text that
    // cannot be read as an address is its own group.
    const std::pair<const char*, const char*> cases[] = {
        {"10.0.0.7", "10.0.0.7"},
        {"::ffff:10.0.0.7", "10.0.0.7"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"not an address", "not an address"},
    };
    for (const auto& [address, group] : cases) {
        EXPECT_EQ(addressGroup(address), group) << address;
    }
}

TEST(OperatorGate, WithoutAKeyEveryoneIsAnOperator)
{
    const limits::ServerLimits limits;
    OperatorGate gate({}, "/nonexistent/kept", limits);
    EXPECT_FALSE(gate.keySet());
    EXPECT_EQ(gate.admit(std::nullopt, "10.0.0.1"), Verdict::Operator);
    // With no key set there is nothing to compare with, so a presented key is not treated as
    // wrong.
    EXPECT_EQ(gate.admit("anything", "10.0.0.1"), Verdict::Operator);
}

TEST(OperatorGate, VerdictsAndTheSlowingOfWrongKeys)
{
    const limits::ServerLimits limits = threeWrongKeys();
    OperatorGate gate({OperatorKey::plain("stage-crew-42"), KeySource::Environment}, "/nonexistent/kept", limits);
    // A fixed starting point makes the ages of the wrong keys exact, however long the test takes
    // to run.
    const auto t = WrongKeyLimiter::Clock::time_point{};
    // Presenting no key is no failed attempt: it gives Viewer, not WrongKey.
    EXPECT_EQ(gate.admit(std::nullopt, "10.0.0.1", Way::Page, t), Verdict::Viewer);
    EXPECT_EQ(gate.admit("stage-crew-42", "10.0.0.1", Way::Page, t), Verdict::Operator);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gate.admit("guess", "10.0.0.1", Way::Page, t), Verdict::WrongKey);
    // The bound is looked at before the key is compared, so even the right key is turned away once
    // three wrong ones are on record for this address.
    EXPECT_EQ(gate.admit("stage-crew-42", "10.0.0.1", Way::Page, t + 1s), Verdict::TooMany) << "not even checked";
    EXPECT_EQ(gate.admit(std::nullopt, "10.0.0.1", Way::Page, t + 1s), Verdict::Viewer) << "a viewer needs no check";
    EXPECT_EQ(gate.admit("stage-crew-42", "10.0.0.2", Way::Page, t + 1s), Verdict::Operator);
    // The three wrong keys from t are now 61 seconds old and have stopped counting, so the key is
    // compared again.
    EXPECT_EQ(gate.admit("stage-crew-42", "10.0.0.1", Way::Page, t + 61s), Verdict::Operator);

    // Each address counts its own: a guest on the venue's network holds back no other device of
    // it, and an address written as IPv6 counts as the IPv4 one.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gate.admit("guess", "2001:db8::1", Way::Page, t), Verdict::WrongKey);
    EXPECT_EQ(gate.admit("stage-crew-42", "2001:db8::1", Way::Page, t), Verdict::TooMany);
    // Both addresses lie in one /64 network, yet the second is let in: the bound on wrong keys
    // goes by the single address here, not by its addressGroup.
    EXPECT_EQ(gate.admit("stage-crew-42", "2001:db8::2", Way::Page, t), Verdict::Operator);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gate.admit("guess", "10.0.0.9", Way::Page, t), Verdict::WrongKey);
    EXPECT_EQ(gate.admit("stage-crew-42", "::ffff:10.0.0.9", Way::Page, t), Verdict::TooMany);
}

TEST(OperatorGate, EachWayInCountsItsOwnWrongKeysAndSaysHowLongToWait)
{
    const limits::ServerLimits limits = threeWrongKeys();
    OperatorGate gate({OperatorKey::plain("stage-crew-42"), KeySource::Environment}, "/nonexistent/kept", limits);
    const auto t = WrongKeyLimiter::Clock::time_point{};
    // A stream deck on the operator's laptop set up with an old key...
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gate.admit("old-key", "10.0.0.1", Way::Http, t + i * 1s), Verdict::WrongKey);
    // The wrong keys came at t, t+1s and t+2s, so all three still count at t+3s.
    EXPECT_EQ(gate.admit("stage-crew-42", "10.0.0.1", Way::Http, t + 3s), Verdict::TooMany);
    // ...holds back no page of that laptop.
    EXPECT_EQ(gate.admit("stage-crew-42", "10.0.0.1", Way::Page, t + 3s), Verdict::Operator);
    // A wait belongs to an address together with a way in. The wrong keys came over Http, so Page
    // has nothing to wait for.
    EXPECT_EQ(gate.waitFor("10.0.0.1", Way::Page, t + 3s), 0s);
    // Keys over HTTP are checked again once the oldest wrong one is a minute old.
    EXPECT_EQ(gate.waitFor("10.0.0.1", Way::Http, t + 3s), 57s);
    // At exactly 60 seconds the wrong key from t no longer counts. Two of the allowed three
    // remain, which is why the wait at t+3s was 60 - 3 = 57 seconds.
    EXPECT_EQ(gate.admit("stage-crew-42", "10.0.0.1", Way::Http, t + 60s), Verdict::Operator);
}

// Before a kept key has matched once, each check hashes the guess slowly: guesses from many
// addresses together are bounded too; once the key has matched, checks are fast and only
// each address's own bound holds.
TEST(OperatorGate, SlowChecksOfAKeptKeyAreBoundedAcrossAddresses)
{
    limits::ServerLimits limits;
    // The bound on wrong keys per address keeps its default; each guess below comes from a new
    // address, so what stops the third one is this bound on slow checks.
    limits.slowKeyChecks = 2;
    OperatorGate gate({OperatorKey::hashed(hashKey("front-of-house")), KeySource::KeptFile}, "/nonexistent/kept",
                      limits);
    const auto t = WrongKeyLimiter::Clock::time_point{};
    EXPECT_EQ(gate.admit("guess", "10.0.0.1", Way::Page, t), Verdict::WrongKey);
    EXPECT_EQ(gate.admit("guess", "10.0.0.2", Way::Page, t), Verdict::WrongKey);
    EXPECT_EQ(gate.admit("guess", "10.0.0.3", Way::Page, t), Verdict::TooMany) << "a third address is not checked";
    // The right key from an address that has not tried before is refused too, since checking it
    // would need another slow hash.
    EXPECT_EQ(gate.admit("front-of-house", "10.0.0.4", Way::Page, t + 1s), Verdict::TooMany);
    // The two slow checks made at t are over a minute old, so this one may run. Its match is what
    // makes later checks fast.
    EXPECT_EQ(gate.admit("front-of-house", "10.0.0.4", Way::Page, t + 61s), Verdict::Operator);
    // Three guesses within one instant are more than the two slow checks allowed, yet each is
    // answered WrongKey and not TooMany.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gate.admit("guess", "10.0.1." + std::to_string(i), Way::Page, t + 62s), Verdict::WrongKey)
            << "fast now";
    }
}

/// What admitThen answered, once it has.
struct Answer {
    // Stays empty until the callback has run, which lets a test tell a pending answer from any
    // verdict.
    std::optional<Admission> admission;
    // The callback holds a pointer to this Answer, so the Answer must stay alive and in place for
    // as long as the gate may still call it.
    std::function<void(Admission)> take()
    {
        return [this](Admission given) { admission = std::move(given); };
    }
};

/// Slow work held until run() runs it, as a worker thread would later.
struct HeldWork {
    // Each piece of work with the callback to run after it, in the order they were handed in.
    std::vector<std::pair<std::function<void()>, std::function<void(std::exception_ptr)>>> waiting;
    // The function returned only queues. It points to this HeldWork, which must therefore outlive
    // every use of it.
    RunSlow runSlow()
    {
        return [this](std::function<void()> work, std::function<void(std::exception_ptr)> done) {
            waiting.emplace_back(std::move(work), std::move(done));
        };
    }
    void run()
    {
        // The queue is moved out first because a done callback may hand in more slow work. That
        // work then waits for the next run() and does not change the vector being walked.
        auto now = std::move(waiting);
        waiting.clear();
        for (auto& [work, done] : now) {
            work();
            // A null exception pointer reports that the work finished without throwing.
            done(nullptr);
        }
    }
};

// Presented takes a key, a page token and a link code, in that order; this fills in the key alone.
Presented key(std::string text)
{
    return {std::move(text), std::nullopt, std::nullopt};
}

TEST(OperatorGate, APageGivenATokenForTheKeyComesBackWithTheTokenAlone)
{
    const limits::ServerLimits limits = threeWrongKeys();
    OperatorGate gate({OperatorKey::plain("stage-crew-42"), KeySource::Environment}, "/nonexistent/kept", limits);
    Answer first;
    // A plain key needs no slow hash, so no worker is passed and the callback has run by the time
    // admitThen returns.
    gate.admitThen(key("stage-crew-42"), "10.0.0.1", Way::Page, true, nullptr, first.take());
    ASSERT_TRUE(first.admission);
    EXPECT_EQ(first.admission->verdict, Verdict::Operator);
    const std::string token = first.admission->token;
    ASSERT_FALSE(token.empty());

    // Wrong tokens are not wrong keys: they hold nothing back, and are too long to guess.
    for (int i = 0; i < 5; ++i) {
        Answer wrong;
        gate.admitThen({std::nullopt, "forged-" + std::to_string(i), std::nullopt}, "10.0.0.1", Way::Page, true,
                       nullptr, wrong.take());
        EXPECT_EQ(wrong.admission->verdict, Verdict::Expired);
    }
    Answer again;
    // Five refused tokens are more than the three wrong keys allowed, and they came from this same
    // address, yet the real token is still accepted.
    gate.admitThen({std::nullopt, token, std::nullopt}, "10.0.0.1", Way::Page, true, nullptr, again.take());
    EXPECT_EQ(again.admission->verdict, Verdict::Operator);
    EXPECT_TRUE(again.admission->token.empty()) << "it keeps the one it has";

    // Over HTTP the key is checked, but no token is given.
    Answer http;
    gate.admitThen(key("stage-crew-42"), "10.0.0.1", Way::Http, false, nullptr, http.take());
    EXPECT_EQ(http.admission->verdict, Verdict::Operator);
    EXPECT_TRUE(http.admission->token.empty());
}

TEST(OperatorGate, ALinksCodeStandsForTheKeyUntilItExpiresOrTheKeyChanges)
{
    TemporaryFolder folder;
    limits::ServerLimits limits;
    limits.linkCodeTime = 10min;
    OperatorGate gate({}, folder.file("kept"), limits, folder.file("tokens"));
    gate.change("front-of-house");
    // admitThen takes no time argument, so the codes have to be dated relative to the real clock.
    const auto t = LinkCodes::Clock::now();
    const std::string code = gate.makeLinkCode(t);
    Answer opened;
    gate.admitThen({std::nullopt, std::nullopt, code}, "10.0.0.7", Way::Page, true, nullptr, opened.take());
    EXPECT_EQ(opened.admission->verdict, Verdict::Operator);
    const std::string token = opened.admission->token;
    EXPECT_FALSE(token.empty());

    // Dated eleven minutes back with a life of ten, this code has already run out when it is made.
    const std::string stale = gate.makeLinkCode(t - 11min);
    Answer late;
    gate.admitThen({std::nullopt, std::nullopt, stale}, "10.0.0.7", Way::Page, true, nullptr, late.take());
    EXPECT_EQ(late.admission->verdict, Verdict::Expired);

    // A new key ends every token and code of the old one.
    const std::string before = gate.makeLinkCode(t);
    gate.change("stage-door-7");
    for (const Presented& old :
         {Presented{std::nullopt, token, std::nullopt}, Presented{std::nullopt, std::nullopt, before}}) {
        Answer answer;
        gate.admitThen(old, "10.0.0.7", Way::Page, true, nullptr, answer.take());
        EXPECT_EQ(answer.admission->verdict, Verdict::Expired);
    }
}

TEST(OperatorGate, AKeptKeyIsCheckedOffTheLoopAndThenAtOnce)
{
    limits::ServerLimits limits;
    limits.slowKeyChecksAtOnce = 1;
    OperatorGate gate({OperatorKey::hashed(hashKey("front-of-house")), KeySource::KeptFile}, "/nonexistent/kept",
                      limits);
    HeldWork worker;
    Answer right;
    gate.admitThen(key("front-of-house"), "10.0.0.1", Way::Page, true, worker.runSlow(), right.take());
    // The check is sitting in worker.waiting, and the gate has not called back.
    EXPECT_FALSE(right.admission) << "answered once the worker has checked it";
    Answer meanwhile;
    gate.admitThen(key("front-of-house"), "10.0.0.2", Way::Page, true, worker.runSlow(), meanwhile.take());
    // This key is right as well, but the single slot is taken by the check still waiting. The
    // refusal comes at once and is not queued.
    EXPECT_EQ(meanwhile.admission->verdict, Verdict::TooMany) << "one slow check at a time";
    // This address sent no wrong key, so the wait it is told comes from the slow checks.
    EXPECT_GT(gate.waitFor("10.0.0.2", Way::Page), 0s);
    worker.run();
    ASSERT_TRUE(right.admission);
    EXPECT_EQ(right.admission->verdict, Verdict::Operator);

    // Matched once, the key is checked at once, on the loop.
    Answer fast;
    gate.admitThen(key("front-of-house"), "10.0.0.2", Way::Page, true, worker.runSlow(), fast.take());
    EXPECT_EQ(fast.admission->verdict, Verdict::Operator);
    // Nothing was handed to the worker: the key was compared within admitThen itself.
    EXPECT_TRUE(worker.waiting.empty());
}

TEST(OperatorGate, AKeyCheckedWhileTheKeyChangesIsCheckedAgainstTheNewOne)
{
    TemporaryFolder folder;
    const limits::ServerLimits limits;
    OperatorGate gate({OperatorKey::hashed(hashKey("front-of-house")), KeySource::KeptFile}, folder.file("kept"),
                      limits);
    HeldWork worker;
    Answer answer;
    gate.admitThen(key("front-of-house"), "10.0.0.1", Way::Page, true, worker.runSlow(), answer.take());
    // The check handed in above is still waiting, and it was begun under the old key.
    gate.change("stage-door-7");
    worker.run();
    // The first run finishes the check begun under the old key. The second is for work that the
    // first one's done callback hands in, which run() leaves in the queue.
    worker.run();
    ASSERT_TRUE(answer.admission);
    EXPECT_EQ(answer.admission->verdict, Verdict::WrongKey);
}

TEST(OperatorGate, AKeyFromTheEnvironmentCannotBeChanged)
{
    TemporaryFolder folder;
    const limits::ServerLimits limits;
    OperatorGate gate({OperatorKey::plain("stage-crew-42"), KeySource::Environment}, folder.file("kept"), limits);
    EXPECT_THROW(gate.change("front-of-house"), KeyChangeError);
    // Taking the key away is refused in the same way as replacing it.
    EXPECT_THROW(gate.change(std::nullopt), KeyChangeError);
    // A refused change neither raises the generation nor leaves a file in the folder.
    EXPECT_EQ(gate.generation(), 0u);
    EXPECT_TRUE(folder.names().empty());
}

TEST(OperatorGate, AChosenKeyIsKeptHashedInAPrivateFile)
{
    TemporaryFolder folder;
    const std::string kept = folder.file("show.conf.operator-key");
    const limits::ServerLimits limits;
    OperatorGate gate({}, kept, limits);

    // A key that is too short is refused before anything changes, so the gate still has none.
    EXPECT_THROW(gate.change("short"), KeyChangeError);
    EXPECT_FALSE(gate.keySet());
    gate.change("front-of-house");
    EXPECT_TRUE(gate.keySet());
    EXPECT_FALSE(gate.keyFromEnvironment());
    // The generation counts changes that took effect: the refused "short" did not raise it.
    EXPECT_EQ(gate.generation(), 1u);
    EXPECT_EQ(gate.admit("front-of-house", "10.0.0.1"), Verdict::Operator);
    EXPECT_EQ(gate.admit("front-of-hous", "10.0.0.1"), Verdict::WrongKey);

    const std::string text = fileText(kept);
    // The file is the hash followed by one more character, which is cut off before the form is
    // checked.
    EXPECT_TRUE(isKeyHash(text.substr(0, text.size() - 1)));
    EXPECT_EQ(text.find("front-of-house"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    // The mask removes the file type bits, leaving the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // With the first two sources null, the key has to come from the kept file.
    EXPECT_EQ(readKeySetting(nullptr, nullptr, kept).key->matches("front-of-house"), true) << "read back at a start";

    gate.change(std::nullopt);
    EXPECT_FALSE(gate.keySet());
    EXPECT_EQ(gate.generation(), 2u);
    // Removing the key deletes its file, and the earlier writes left no other file behind.
    EXPECT_TRUE(folder.names().empty());
}

TEST(OperatorGate, AKeyThatCannotBeKeptLeavesTheOldOne)
{
    const limits::ServerLimits limits;
    OperatorGate gate({}, "/nonexistent/folder/kept", limits);
    // The folder is missing, so the write fails. The gate must not take a key it could not keep,
    // and so it stays without one at generation 0.
    EXPECT_THROW(gate.change("front-of-house"), KeyChangeError);
    EXPECT_FALSE(gate.keySet());
    EXPECT_EQ(gate.generation(), 0u);
}

}  // namespace
}  // namespace marvolt::access
