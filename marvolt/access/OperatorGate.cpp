#include "marvolt/access/OperatorGate.hpp"

#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/settings/SettingsFile.hpp"

#include <boost/asio/ip/address.hpp>

#include <cerrno>
#include <cstdio>
#include <exception>

namespace marvolt::access {

bool isLoopbackAddress(std::string_view address) {
    boost::system::error_code error;
    const boost::asio::ip::address parsed = boost::asio::ip::make_address(address, error);
    if (error) return false;
    if (parsed.is_v6() && parsed.to_v6().is_v4_mapped()) {
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, parsed.to_v6()).is_loopback();
    }
    return parsed.is_loopback();
}

OperatorGate::OperatorGate(KeySetting setting, std::string keptFile, const limits::ServerLimits& limits)
    : setting_(std::move(setting)),
      keptFile_(std::move(keptFile)),
      limiter_(limits.wrongKeys, limits.wrongKeyTime, limits.wrongKeyAddresses) {}

Verdict OperatorGate::admit(std::optional<std::string_view> presented, std::string_view address,
                            WrongKeyLimiter::Clock::time_point now) {
    if (!setting_.key) return Verdict::Operator;
    if (!presented) return Verdict::Viewer;
    if (!limiter_.allows(address, now)) return Verdict::TooMany;
    if (setting_.key->matches(*presented)) return Verdict::Operator;
    limiter_.noteWrong(address, now);
    return Verdict::WrongKey;
}

void OperatorGate::change(std::optional<std::string_view> key) {
    if (keyFromEnvironment()) {
        throw KeyChangeError("the operator key is set in the server's environment; change it there");
    }
    if (!key) {
        if (std::remove(keptFile_.c_str()) != 0 && errno != ENOENT) {
            throw KeyChangeError("cannot remove the kept operator key");
        }
        setting_ = {};
        ++generation_;
        return;
    }
    if (const std::optional<std::string> problem = keyProblem(*key)) throw KeyChangeError(*problem);
    std::string hash;
    try {
        hash = hashKey(*key);
        settings::writePrivateFile(keptFile_, hash + "\n");
    } catch (const std::exception&) {
        throw KeyChangeError("cannot keep the operator key in a file beside the settings file");
    }
    setting_ = {OperatorKey::hashed(std::move(hash)), KeySource::KeptFile};
    ++generation_;
}

}  // namespace marvolt::access
