#include "marvolt/access/DisplayIdentities.hpp"

#include "marvolt/access/Secrets.hpp"
#include "marvolt/settings/SettingsFile.hpp"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <utility>

namespace marvolt::access {

namespace {

constexpr std::size_t kShortestProof = 16;
constexpr std::size_t kLongestProof = 128;
/// The longest handle kept: a record's id has 13 characters.
constexpr std::size_t kLongestHandle = 64;
constexpr std::string_view kUnclaimed = "-";
/// How stale a last-seen time may get before it is written again.
constexpr DisplayIdentities::Seconds kSeenWrites = 3600;

bool isHandleText(std::string_view text)
{
    return !text.empty() && text.size() <= kLongestHandle &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c <= '~'; });
}

/// One line of the file: "<handle> <digest or -> <seen>".
std::optional<std::pair<std::string, std::pair<std::string, DisplayIdentities::Seconds>>> readLine(
    std::string_view line)
{
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::string_view handle = line.substr(0, first);
    const std::string_view digest = line.substr(first + 1, second - first - 1);
    const std::string_view seen = line.substr(second + 1);
    DisplayIdentities::Seconds when = 0;
    const auto [end, error] = std::from_chars(seen.data(), seen.data() + seen.size(), when);
    if (error != std::errc{} || end != seen.data() + seen.size() || !isHandleText(handle)) return std::nullopt;
    if (digest != kUnclaimed && digest.size() != 64) return std::nullopt;
    return std::pair{std::string(handle), std::pair{digest == kUnclaimed ? std::string() : std::string(digest), when}};
}

}  // namespace

std::string keptIdentitiesPath(const std::string& settingsPath)
{
    return settingsPath + ".displays";
}

bool isProofText(std::string_view text)
{
    return text.size() >= kShortestProof && text.size() <= kLongestProof &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_';
           });
}

DisplayIdentities::DisplayIdentities(std::string file, std::size_t most, Write write)
    : file_(std::move(file)), most_(std::max<std::size_t>(most, 1)), write_(std::move(write))
{}

void DisplayIdentities::load()
{
    known_.clear();
    if (file_.empty()) return;
    std::optional<std::string> text;
    try {
        text = settings::readSettingsFile(file_);
    } catch (const std::exception&) {
        return;  // as if none were known: the displays register again
    }
    if (!text) return;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        if (auto entry = readLine(rest.substr(0, end))) {
            known_[std::move(entry->first)] = {std::move(entry->second.first), entry->second.second};
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    while (known_.size() > most_) makeRoom();
}

ProofCheck DisplayIdentities::check(std::string_view handle, std::string_view proof) const
{
    const auto found = known_.find(handle);
    if (found == known_.end()) return ProofCheck::Unknown;
    if (found->second.digest.empty()) return ProofCheck::Unclaimed;
    if (!isProofText(proof)) return ProofCheck::Refused;
    const std::string digest = secretDigest(proof);
    return sodium_memcmp(digest.data(), found->second.digest.data(), digest.size()) == 0 ? ProofCheck::Proven
                                                                                         : ProofCheck::Refused;
}

void DisplayIdentities::remember(const std::string& handle, std::string_view proof, Seconds now)
{
    if (!isHandleText(handle) || !isProofText(proof)) return;
    if (!known_.contains(handle)) makeRoom();
    known_[handle] = {secretDigest(proof), now};
    save();
}

void DisplayIdentities::keepUnclaimed(const std::string& handle, Seconds now)
{
    if (!isHandleText(handle) || known_.contains(handle)) return;
    makeRoom();
    known_[handle] = {std::string(), now};
    save();
}

void DisplayIdentities::seen(const std::string& handle, Seconds now)
{
    const auto found = known_.find(handle);
    if (found == known_.end() || now - found->second.seen < kSeenWrites) return;
    found->second.seen = now;
    save();
}

bool DisplayIdentities::forget(const std::string& handle)
{
    if (known_.erase(handle) == 0) return false;
    save();
    return true;
}

std::vector<std::string> DisplayIdentities::expire(Seconds now, Seconds keep)
{
    std::vector<std::string> gone;
    for (auto it = known_.begin(); it != known_.end();) {
        if (now - it->second.seen > keep) {
            gone.push_back(it->first);
            it = known_.erase(it);
        } else {
            ++it;
        }
    }
    if (!gone.empty()) save();
    return gone;
}

void DisplayIdentities::makeRoom()
{
    while (known_.size() >= most_) {
        const auto oldest = std::min_element(
            known_.begin(), known_.end(), [](const auto& a, const auto& b) { return a.second.seen < b.second.seen; });
        known_.erase(oldest);
    }
}

void DisplayIdentities::save()
{
    if (file_.empty() || !write_) return;
    std::string content;
    for (const auto& [handle, identity] : known_) {
        content += handle;
        content += ' ';
        content += identity.digest.empty() ? std::string(kUnclaimed) : identity.digest;
        content += ' ';
        content += std::to_string(identity.seen);
        content += '\n';
    }
    write_(file_, std::move(content));
}

}  // namespace marvolt::access
