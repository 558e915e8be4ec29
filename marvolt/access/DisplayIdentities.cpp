/*
 * Keeps a map from handle to proof digest, last-seen time and order of arrival, mirrored in a text
 * file with one line per handle. load fills the map through readLine. From then on the map decides
 * and the file follows: each later change ends in save, which hands the whole content to the write
 * function. New handles go through makeRoom first, so that the map stays within its limit. check
 * only reads; it takes a call of remember to bind a handle to a proof.
 */
#include "marvolt/access/DisplayIdentities.hpp"

#include "marvolt/access/Secrets.hpp"
#include "marvolt/settings/SettingsFile.hpp"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace marvolt::access {

namespace {

constexpr std::size_t kShortestProof = 16;
constexpr std::size_t kLongestProof = 128;
/// The longest handle kept: a record's id has 13 characters.
constexpr std::size_t kLongestHandle = 64;
// Holds the digest's place in a line: an empty digest would leave an empty field between two
// spaces.
constexpr std::string_view kUnclaimed = "-";
/// How stale a last-seen time may get before it is written again.
constexpr DisplayIdentities::Seconds kSeenWrites = 3600;

// Spaces part the fields and newlines the lines of the file, so a handle with either could not be
// read back as it was written.
bool isHandleText(std::string_view text)
{
    return !text.empty() && text.size() <= kLongestHandle &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c <= '~'; });
}

/// One line of the file.
struct Line {
    std::string handle;
    std::string digest;  // empty: unclaimed
    DisplayIdentities::Seconds seen = 0;
    std::uint64_t order = 0;  // 0: not written (a file of an earlier version)
};

// The whole text must be one number in Number's range: "12" passes, while "12x", "" and a value
// too large fail.
template <typename Number>
bool readNumber(std::string_view text, Number& number)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc{} && end == text.data() + text.size();
}

/// "<handle> <digest or -> <seen> [<order>]".
std::optional<Line> readLine(std::string_view line)
{
    std::vector<std::string_view> fields;
    // Stops at five fields, one more than a line may have: enough to refuse "h - 5 1 x" below
    // without splitting the rest of a long line.
    while (!line.empty() && fields.size() < 5) {
        const std::size_t end = std::min(line.find(' '), line.size());
        fields.push_back(line.substr(0, end));
        line.remove_prefix(std::min(end + 1, line.size()));
    }
    if (fields.size() < 3 || fields.size() > 4 || !isHandleText(fields[0])) return std::nullopt;
    // Only the length is checked here. check later compares this text with a fresh digest, reading
    // as many bytes as that one has.
    if (fields[1] != kUnclaimed && fields[1].size() != 64) return std::nullopt;
    Line read{std::string(fields[0]), fields[1] == kUnclaimed ? std::string() : std::string(fields[1])};
    if (!readNumber(fields[2], read.seen)) return std::nullopt;
    // A written 0 is refused, because 0 in memory means that the line gave no order.
    if (fields.size() == 4 && (!readNumber(fields[3], read.order) || read.order == 0)) return std::nullopt;
    return read;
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
        // A line that does not parse is skipped and the others still count; the next save then
        // drops it from the file. Of two lines with the same handle the later one wins.
        if (std::optional<Line> entry = readLine(rest.substr(0, end))) {
            known_[std::move(entry->handle)] = {std::move(entry->digest), entry->seen, entry->order};
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    while (known_.size() > most_) makeRoom();
    // Identities of an earlier version's file come after the others, the longest seen first.
    nextOrder_ = 1;
    // One past the highest order read: with orders 3 and 7 the next is 8, so a new display comes
    // after all known ones.
    for (const auto& [handle, identity] : known_) nextOrder_ = std::max(nextOrder_, identity.order + 1);
    std::vector<Identity*> unordered;
    for (auto& [handle, identity] : known_) {
        if (identity.order == 0) unordered.push_back(&identity);
    }
    // Equal times stay in handle order, the order of the map. With 8 as the next order, identities
    // seen at 50 and 20 get 9 and 8. The pointers hold because the map is not changed in between.
    std::stable_sort(unordered.begin(), unordered.end(),
                     [](const Identity* a, const Identity* b) { return a->seen < b->seen; });
    for (Identity* identity : unordered) identity->order = nextOrder_++;
}

std::optional<std::uint64_t> DisplayIdentities::order(std::string_view handle) const
{
    const auto found = known_.find(handle);
    if (found == known_.end()) return std::nullopt;
    return found->second.order;
}

ProofCheck DisplayIdentities::check(std::string_view handle, std::string_view proof) const
{
    const auto found = known_.find(handle);
    if (found == known_.end()) return ProofCheck::Unknown;
    // Tested before the proof's form, so even an empty or malformed proof gives Unclaimed here;
    // remember is what turns such a proof away.
    if (found->second.digest.empty()) return ProofCheck::Unclaimed;
    if (!isProofText(proof)) return ProofCheck::Refused;
    const std::string digest = secretDigest(proof);
    // Compares in constant time, so that the time taken does not tell how much of a digest agrees.
    return sodium_memcmp(digest.data(), found->second.digest.data(), digest.size()) == 0 ? ProofCheck::Proven
                                                                                         : ProofCheck::Refused;
}

// Binds without asking whether the handle already has another proof, so check must have been
// consulted before. A malformed handle or proof changes nothing.
void DisplayIdentities::remember(const std::string& handle, std::string_view proof, Seconds now)
{
    if (!isHandleText(handle) || !isProofText(proof)) return;
    const auto known = known_.find(handle);
    // A known handle keeps its order, so a display that claims its handle or changes its proof
    // stays in its place. Only a new one uses up a number and may push out another.
    const std::uint64_t order = known != known_.end() ? known->second.order : nextOrder_++;
    if (known == known_.end()) makeRoom();
    known_[handle] = {secretDigest(proof), now, order};
    save();
}

void DisplayIdentities::keepUnclaimed(const std::string& handle, Seconds now)
{
    if (!isHandleText(handle) || known_.contains(handle)) return;
    makeRoom();
    known_[handle] = {std::string(), now, nextOrder_++};
    save();
}

void DisplayIdentities::seen(const std::string& handle, Seconds now)
{
    const auto found = known_.find(handle);
    // Seen at 1000, a call at 4599 is ignored and one at 4600 is kept. The time in memory is as
    // stale as the one in the file. If the clock was set back, the difference is negative and
    // nothing changes either.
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
        // Exactly keep seconds is still kept: with keep 60 and now 100, an identity seen at 40
        // stays and one seen at 39 goes.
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
    // Leaves room for one insertion, so it must run before a new handle is added, not after. As
    // most_ is at least 1, the map is never empty inside the loop.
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
        content += ' ';
        content += std::to_string(identity.order);
        content += '\n';
    }
    write_(file_, std::move(content));
}

}  // namespace marvolt::access
