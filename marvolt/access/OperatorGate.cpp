/*
 * Decides whether a connection or request is an operator's, and changes the key that decides it.
 * admitThen tries the cheap proofs first and passes a key to checkKeyThen, which checks it at once
 * through admit or sends a slow hash check off the loop and resumes in a callback. Wrong keys are
 * counted per way, by address and, for slow checks, for everyone together. Each key change goes
 * through keyReplaced, whose new generation tells a check still running that its result is void.
 */
#include "marvolt/access/OperatorGate.hpp"

#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/settings/SettingsFile.hpp"

#include <boost/asio/ip/address.hpp>

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <exception>

namespace marvolt::access {

namespace {

/// The one group of the limiter that counts slow checks from every address together.
constexpr std::string_view kEverywhere = "*";

}  // namespace

// An IPv4 address mapped into IPv6 is unwrapped first, since the IPv6 test alone knows only IPv6's
// own loopback address. Text that is no address is not loopback.
bool isLoopbackAddress(std::string_view address)
{
    boost::system::error_code error;
    const boost::asio::ip::address parsed = boost::asio::ip::make_address(address, error);
    if (error) return false;
    if (parsed.is_v6() && parsed.to_v6().is_v4_mapped()) {
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, parsed.to_v6()).is_loopback();
    }
    return parsed.is_loopback();
}

std::string addressGroup(std::string_view address)
{
    boost::system::error_code error;
    const boost::asio::ip::address parsed = boost::asio::ip::make_address(address, error);
    if (error) return std::string(address);
    if (parsed.is_v4()) return parsed.to_string();
    const boost::asio::ip::address_v6 v6 = parsed.to_v6();
    if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
    boost::asio::ip::address_v6::bytes_type bytes = v6.to_bytes();
    // Of the 16 bytes the first 8 are the /64 network; clearing the rest gives all its addresses
    // the same text.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

// Parsing and printing again gives different spellings of one address the same text, hence the
// same count.
std::string keyAddress(std::string_view address)
{
    boost::system::error_code error;
    const boost::asio::ip::address parsed = boost::asio::ip::make_address(address, error);
    if (error) return std::string(address);
    if (parsed.is_v6() && parsed.to_v6().is_v4_mapped()) {
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, parsed.to_v6()).to_string();
    }
    return parsed.to_string();
}

// The slow-check limiters have room for one address because they only ever see the group
// kEverywhere. At least one slow check may run at a time; with 0, checkKeyThen would turn every
// one away.
OperatorGate::OperatorGate(KeySetting setting, std::string keptFile, const limits::ServerLimits& limits,
                           std::string tokensFile)
    : setting_(std::move(setting)),
      keptFile_(std::move(keptFile)),
      tokens_(std::move(tokensFile), limits.pageTokens, settings::writePrivateFile),
      codes_(limits.linkCodeTime, limits.linkCodes),
      slowChecksAtOnce_(std::max<std::size_t>(limits.slowKeyChecksAtOnce, 1)),
      pages_{{limits.wrongKeys, limits.wrongKeyTime, limits.wrongKeyAddresses},
             {limits.slowKeyChecks, limits.wrongKeyTime, 1}},
      http_{{limits.wrongKeys, limits.wrongKeyTime, limits.wrongKeyAddresses},
            {limits.slowKeyChecks, limits.wrongKeyTime, 1}}
{
    // Reads the member, as the parameter setting has been moved from by now.
    tokens_.load(setting_.key ? setting_.key->hash() : std::string());
}

void OperatorGate::writeTokensWith(PageTokens::Write write)
{
    tokens_.writeWith(std::move(write));
}

std::string OperatorGate::makeLinkCode(LinkCodes::Clock::time_point now)
{
    return codes_.make(now);
}

// Issues a token on each call that asks for one, so it is called only once the key or code was
// found right.
Admission OperatorGate::admitted(bool giveToken)
{
    return {Verdict::Operator, giveToken ? tokens_.issue() : std::string()};
}

// The first proof that holds wins: a page with a valid token and a key is let in without a key
// check. A token or code that fails does not end the matter while a key is there too; only without
// a key does it give Expired. Who comes in by token gets no second one.
void OperatorGate::admitThen(Presented presented, std::string address, Way way, bool giveToken, const RunSlow& runSlow,
                             std::function<void(Admission)> done)
{
    if (!setting_.key) return done({Verdict::Operator, {}});
    if (presented.token && tokens_.holds(*presented.token)) return done({Verdict::Operator, {}});
    if (presented.code && codes_.accepts(*presented.code, LinkCodes::Clock::now())) return done(admitted(giveToken));
    if (presented.key) {
        return checkKeyThen(std::move(*presented.key), std::move(address), way, giveToken, runSlow, std::move(done));
    }
    done({presented.token || presented.code ? Verdict::Expired : Verdict::Viewer, {}});
}

// Needs a key to be set, which admitThen has made sure of. The slow path repeats the limits and
// counts of admit, because the check between them runs elsewhere; a change to one belongs in the
// other as well.
void OperatorGate::checkKeyThen(std::string key, std::string address, Way way, bool giveToken, const RunSlow& runSlow,
                                std::function<void(Admission)> done)
{
    const bool slow = setting_.key->checkIsSlow();
    if (!slow || !runSlow) {
        const Verdict verdict = admit(key, address, way);
        sodium_memzero(key.data(), key.size());
        return done(verdict == Verdict::Operator ? admitted(giveToken) : Admission{verdict, {}});
    }
    const WrongKeyLimiter::Clock::time_point now = WrongKeyLimiter::Clock::now();
    Counts& counts = countsOf(way);
    const std::string from = keyAddress(address);
    // All limits are tested before the work starts. A key turned away here is not checked and not
    // counted as wrong.
    if (!counts.wrongKeys.allows(from, now) || !counts.slowChecks.allows(kEverywhere, now) ||
        slowChecksRunning_ >= slowChecksAtOnce_) {
        sodium_memzero(key.data(), key.size());
        return done({Verdict::TooMany, {}});
    }
    // Changed on the loop thread only, so a plain number does. The slot is freed in the callback,
    // so runSlow has to call it for failed work too.
    ++slowChecksRunning_;
    // Shared by both callbacks: the work writes the outcome and the callback on the loop reads it
    // afterwards.
    auto check = std::make_shared<std::pair<std::string, bool>>(std::move(key), false);
    // The work gets its own copy of the hash, as setting_ may change on the loop while it runs.
    runSlow([check, hash = setting_.key->hash()] { check->second = OperatorKey::hashMatches(hash, check->first); },
            [this, check, generation = generation_, address = std::move(address), way, giveToken, runSlow,
             done = std::move(done)](std::exception_ptr failure) mutable {
                // Comes before everything else, so that the slot is free if admitThen below starts
                // another slow check.
                --slowChecksRunning_;
                if (generation != generation_) {
                    // The key changed meanwhile: checked again against the new one.
                    std::string key = std::move(check->first);
                    // Starts from the top, since the key may also have been removed, which lets
                    // everyone in. The old outcome is not counted as a wrong key.
                    return admitThen({std::move(key), {}, {}}, std::move(address), way, giveToken, runSlow,
                                     std::move(done));
                }
                const bool matched = !failure && check->second;
                // The generation is unchanged, so setting_.key is still the key that was checked.
                // This needs the plain text and so comes before the wipe.
                if (matched) setting_.key->noteMatched(check->first);
                sodium_memzero(check->first.data(), check->first.size());
                if (matched) return done(admitted(giveToken));
                // Takes the time anew, because the check may have run for a while since now was
                // read.
                const WrongKeyLimiter::Clock::time_point then = WrongKeyLimiter::Clock::now();
                Counts& counts = countsOf(way);
                counts.wrongKeys.noteWrong(keyAddress(address), then);
                counts.slowChecks.noteWrong(kEverywhere, then);
                done({Verdict::WrongKey, {}});
            });
}

// The limits come before the comparison, so even the right key gets TooMany while its address is
// held back. Only a wrong key adds to the counts, and to the slow ones only if its check was slow.
Verdict OperatorGate::admit(std::optional<std::string_view> presented, std::string_view address, Way way,
                            WrongKeyLimiter::Clock::time_point now)
{
    if (!setting_.key) return Verdict::Operator;
    if (!presented) return Verdict::Viewer;
    Counts& counts = countsOf(way);
    const std::string group = keyAddress(address);
    if (!counts.wrongKeys.allows(group, now)) return Verdict::TooMany;
    // Many addresses together must not keep the loop busy hashing guesses.
    const bool slow = setting_.key->checkIsSlow();
    if (slow && !counts.slowChecks.allows(kEverywhere, now)) return Verdict::TooMany;
    if (setting_.key->matches(*presented)) return Verdict::Operator;
    counts.wrongKeys.noteWrong(group, now);
    if (slow) counts.slowChecks.noteWrong(kEverywhere, now);
    return Verdict::WrongKey;
}

WrongKeyLimiter::Clock::duration OperatorGate::waitFor(std::string_view address, Way way,
                                                       WrongKeyLimiter::Clock::time_point now)
{
    Counts& counts = countsOf(way);
    const auto slowTurn = setting_.key && setting_.key->checkIsSlow() ? counts.slowChecks.waitFor(kEverywhere, now)
                                                                      : WrongKeyLimiter::Clock::duration::zero();
    // Slow checks all running: the next may start about when one of them ends.
    const auto runningTurn = slowChecksRunning_ >= slowChecksAtOnce_ ? std::chrono::milliseconds(500)
                                                                     : WrongKeyLimiter::Clock::duration::zero();
    // The longest wait decides, as all limits must allow the check: 2 s for the address and 500 ms
    // for a running check give 2 s.
    return std::max(
        {counts.wrongKeys.waitFor(keyAddress(address), now), slowTurn, WrongKeyLimiter::Clock::duration(runningTurn)});
}

void OperatorGate::checkChange(std::optional<std::string_view> key) const
{
    if (keyFromEnvironment()) {
        throw KeyChangeError("the operator key is set in the server's environment; change it there");
    }
    if (key) {
        if (const std::optional<std::string> problem = keyProblem(*key)) throw KeyChangeError(*problem);
    }
}

void OperatorGate::change(std::optional<std::string_view> key)
{
    checkChange(key);
    if (!key) {
        // A file that is already gone counts as removed. Any other failure throws before setting_
        // is touched, so the key in use stays.
        if (std::remove(keptFile_.c_str()) != 0 && errno != ENOENT) {
            throw KeyChangeError("cannot remove the kept operator key");
        }
        setting_ = {};
        keyReplaced();
        return;
    }
    adoptKeptKey(keepKey(std::string(*key), keptFile_));
}

std::string OperatorGate::keepKey(std::string key, const std::string& keptFile)
{
    // Made up front and thrown for either failure, so the operator sees one message without the
    // cause.
    const KeyChangeError cannotKeep("cannot keep the operator key in a file beside the settings file");
    std::string hash;
    try {
        hash = hashKey(key);
    } catch (const std::exception&) {
        sodium_memzero(key.data(), key.size());
        throw cannotKeep;
    }
    sodium_memzero(key.data(), key.size());
    try {
        // readKeySetting strips this line end again at the next start.
        settings::writePrivateFile(keptFile, hash + "\n");
    } catch (const std::exception&) {
        throw cannotKeep;
    }
    return hash;
}

void OperatorGate::adoptKeptKey(std::string hash)
{
    setting_ = {OperatorKey::hashed(std::move(hash)), KeySource::KeptFile};
    keyReplaced();
}

// Runs after setting_ has its new value, because the tokens are bound to the new key's hash.
// Raising the generation makes slow checks still under way start over.
void OperatorGate::keyReplaced()
{
    ++generation_;
    tokens_.rebind(setting_.key ? setting_.key->hash() : std::string());
    codes_.clear();
}

}  // namespace marvolt::access
