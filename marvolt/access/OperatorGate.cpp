#include "marvolt/access/OperatorGate.hpp"

#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/settings/SettingsFile.hpp"

#include <boost/asio/ip/address.hpp>

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>

namespace marvolt::access {

namespace {

/// The one group of the limiter that counts slow checks from every address together.
constexpr std::string_view kEverywhere = "*";

}  // namespace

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
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

OperatorGate::OperatorGate(KeySetting setting, std::string keptFile, const limits::ServerLimits& limits)
    : setting_(std::move(setting)),
      keptFile_(std::move(keptFile)),
      pages_{{limits.wrongKeys, limits.wrongKeyTime, limits.wrongKeyAddresses},
             {limits.slowKeyChecks, limits.wrongKeyTime, 1}},
      http_{{limits.wrongKeys, limits.wrongKeyTime, limits.wrongKeyAddresses},
            {limits.slowKeyChecks, limits.wrongKeyTime, 1}}
{}

Verdict OperatorGate::admit(std::optional<std::string_view> presented, std::string_view address, Way way,
                            WrongKeyLimiter::Clock::time_point now)
{
    if (!setting_.key) return Verdict::Operator;
    if (!presented) return Verdict::Viewer;
    Counts& counts = countsOf(way);
    const std::string group = addressGroup(address);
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
    return std::max(counts.wrongKeys.waitFor(addressGroup(address), now), counts.slowChecks.waitFor(kEverywhere, now));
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
        if (std::remove(keptFile_.c_str()) != 0 && errno != ENOENT) {
            throw KeyChangeError("cannot remove the kept operator key");
        }
        setting_ = {};
        ++generation_;
        return;
    }
    adoptKeptKey(keepKey(std::string(*key), keptFile_));
}

std::string OperatorGate::keepKey(std::string key, const std::string& keptFile)
{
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
        settings::writePrivateFile(keptFile, hash + "\n");
    } catch (const std::exception&) {
        throw cannotKeep;
    }
    return hash;
}

void OperatorGate::adoptKeptKey(std::string hash)
{
    setting_ = {OperatorKey::hashed(std::move(hash)), KeySource::KeptFile};
    ++generation_;
}

}  // namespace marvolt::access
