#include "marvolt/access/OperatorGate.hpp"

#include "marvolt/limits/ServerLimits.hpp"

#include "../settings/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <utility>

namespace marvolt::access {
namespace {

using namespace std::chrono_literals;

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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
    EXPECT_EQ(gate.admit("anything", "10.0.0.1"), Verdict::Operator);
}

TEST(OperatorGate, VerdictsAndTheSlowingOfWrongKeys)
{
    const limits::ServerLimits limits = threeWrongKeys();
    OperatorGate gate({OperatorKey::plain("stage-crew-42"), KeySource::Environment}, "/nonexistent/kept", limits);
    const auto t = WrongKeyLimiter::Clock::time_point{};
    EXPECT_EQ(gate.admit(std::nullopt, "10.0.0.1", Way::Page, t), Verdict::Viewer);
    EXPECT_EQ(gate.admit("stage-crew-42", "10.0.0.1", Way::Page, t), Verdict::Operator);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gate.admit("guess", "10.0.0.1", Way::Page, t), Verdict::WrongKey);
    EXPECT_EQ(gate.admit("stage-crew-42", "10.0.0.1", Way::Page, t + 1s), Verdict::TooMany) << "not even checked";
    EXPECT_EQ(gate.admit(std::nullopt, "10.0.0.1", Way::Page, t + 1s), Verdict::Viewer) << "a viewer needs no check";
    EXPECT_EQ(gate.admit("stage-crew-42", "10.0.0.2", Way::Page, t + 1s), Verdict::Operator);
    EXPECT_EQ(gate.admit("stage-crew-42", "10.0.0.1", Way::Page, t + 61s), Verdict::Operator);

    // Addresses of one IPv6 network are held back together.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gate.admit("guess", "2001:db8::" + std::to_string(i + 1), Way::Page, t), Verdict::WrongKey);
    }
    EXPECT_EQ(gate.admit("guess", "2001:db8::ffff:1", Way::Page, t), Verdict::TooMany);
    EXPECT_EQ(gate.admit("stage-crew-42", "2001:db8:0:1::1", Way::Page, t), Verdict::Operator);
}

TEST(OperatorGate, EachWayInCountsItsOwnWrongKeysAndSaysHowLongToWait)
{
    const limits::ServerLimits limits = threeWrongKeys();
    OperatorGate gate({OperatorKey::plain("stage-crew-42"), KeySource::Environment}, "/nonexistent/kept", limits);
    const auto t = WrongKeyLimiter::Clock::time_point{};
    // A stream deck on the operator's laptop set up with an old key...
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gate.admit("old-key", "10.0.0.1", Way::Http, t + i * 1s), Verdict::WrongKey);
    EXPECT_EQ(gate.admit("stage-crew-42", "10.0.0.1", Way::Http, t + 3s), Verdict::TooMany);
    // ...holds back no page of that laptop.
    EXPECT_EQ(gate.admit("stage-crew-42", "10.0.0.1", Way::Page, t + 3s), Verdict::Operator);
    EXPECT_EQ(gate.waitFor("10.0.0.1", Way::Page, t + 3s), 0s);
    // Keys over HTTP are checked again once the oldest wrong one is a minute old.
    EXPECT_EQ(gate.waitFor("10.0.0.1", Way::Http, t + 3s), 57s);
    EXPECT_EQ(gate.admit("stage-crew-42", "10.0.0.1", Way::Http, t + 60s), Verdict::Operator);
}

// Before a kept key has matched once, each check hashes the guess slowly: guesses from many
// addresses together are bounded too; once the key has matched, checks are fast and only
// each address's own bound holds.
TEST(OperatorGate, SlowChecksOfAKeptKeyAreBoundedAcrossAddresses)
{
    limits::ServerLimits limits;
    limits.slowKeyChecks = 2;
    OperatorGate gate({OperatorKey::hashed(hashKey("front-of-house")), KeySource::KeptFile}, "/nonexistent/kept",
                      limits);
    const auto t = WrongKeyLimiter::Clock::time_point{};
    EXPECT_EQ(gate.admit("guess", "10.0.0.1", Way::Page, t), Verdict::WrongKey);
    EXPECT_EQ(gate.admit("guess", "10.0.0.2", Way::Page, t), Verdict::WrongKey);
    EXPECT_EQ(gate.admit("guess", "10.0.0.3", Way::Page, t), Verdict::TooMany) << "a third address is not checked";
    EXPECT_EQ(gate.admit("front-of-house", "10.0.0.4", Way::Page, t + 1s), Verdict::TooMany);
    EXPECT_EQ(gate.admit("front-of-house", "10.0.0.4", Way::Page, t + 61s), Verdict::Operator);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gate.admit("guess", "10.0.1." + std::to_string(i), Way::Page, t + 62s), Verdict::WrongKey)
            << "fast now";
    }
}

TEST(OperatorGate, AKeyFromTheEnvironmentCannotBeChanged)
{
    TemporaryFolder folder;
    const limits::ServerLimits limits;
    OperatorGate gate({OperatorKey::plain("stage-crew-42"), KeySource::Environment}, folder.file("kept"), limits);
    EXPECT_THROW(gate.change("front-of-house"), KeyChangeError);
    EXPECT_THROW(gate.change(std::nullopt), KeyChangeError);
    EXPECT_EQ(gate.generation(), 0u);
    EXPECT_TRUE(folder.names().empty());
}

TEST(OperatorGate, AChosenKeyIsKeptHashedInAPrivateFile)
{
    TemporaryFolder folder;
    const std::string kept = folder.file("show.conf.operator-key");
    const limits::ServerLimits limits;
    OperatorGate gate({}, kept, limits);

    EXPECT_THROW(gate.change("short"), KeyChangeError);
    EXPECT_FALSE(gate.keySet());
    gate.change("front-of-house");
    EXPECT_TRUE(gate.keySet());
    EXPECT_FALSE(gate.keyFromEnvironment());
    EXPECT_EQ(gate.generation(), 1u);
    EXPECT_EQ(gate.admit("front-of-house", "10.0.0.1"), Verdict::Operator);
    EXPECT_EQ(gate.admit("front-of-hous", "10.0.0.1"), Verdict::WrongKey);

    const std::string text = fileText(kept);
    EXPECT_TRUE(isKeyHash(text.substr(0, text.size() - 1)));
    EXPECT_EQ(text.find("front-of-house"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(readKeySetting(nullptr, nullptr, kept).key->matches("front-of-house"), true) << "read back at a start";

    gate.change(std::nullopt);
    EXPECT_FALSE(gate.keySet());
    EXPECT_EQ(gate.generation(), 2u);
    EXPECT_TRUE(folder.names().empty());
}

TEST(OperatorGate, AKeyThatCannotBeKeptLeavesTheOldOne)
{
    const limits::ServerLimits limits;
    OperatorGate gate({}, "/nonexistent/folder/kept", limits);
    EXPECT_THROW(gate.change("front-of-house"), KeyChangeError);
    EXPECT_FALSE(gate.keySet());
    EXPECT_EQ(gate.generation(), 0u);
}

}  // namespace
}  // namespace marvolt::access
