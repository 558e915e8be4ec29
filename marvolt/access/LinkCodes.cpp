/*
 * Makes random codes and keeps their digests in a queue, each with the time it ends. Both make and
 * accepts first drop what has ended, so no timer is needed.
 */
#include "marvolt/access/LinkCodes.hpp"

#include "marvolt/access/Secrets.hpp"

#include <algorithm>

namespace marvolt::access {

namespace {

/// Random bytes in a code: 128 bits, 22 characters in a link.
constexpr std::size_t kCodeBytes = 16;

}  // namespace

// At least one code is kept; with a limit of 0, make would drop the code it just made.
LinkCodes::LinkCodes(Clock::duration life, std::size_t most) : life_(life), most_(std::max<std::size_t>(most, 1)) {}

std::string LinkCodes::make(Clock::time_point now)
{
    expire(now);
    std::string code = randomSecret(kCodeBytes);
    codes_.push_back({secretDigest(code), now + life_});
    while (codes_.size() > most_) codes_.pop_front();
    return code;
}

bool LinkCodes::accepts(std::string_view code, Clock::time_point now)
{
    expire(now);
    const std::string digest = secretDigest(code);
    return std::any_of(codes_.begin(), codes_.end(),
                       [&](const Code& kept) { return kept.digest == digest && kept.ends > now; });
}

// Looking at the front is enough: all codes live equally long and are added in order of time, so
// the oldest ends first. A code no longer counts at the very moment it ends.
void LinkCodes::expire(Clock::time_point now)
{
    while (!codes_.empty() && codes_.front().ends <= now) codes_.pop_front();
}

}  // namespace marvolt::access
