/*
 * Keeps the digests of issued tokens in memory, oldest first, and mirrors them to a file whose
 * first line names the key hash they belong to. Loading takes up the digests only if that line
 * matches the key now set; issuing and rebinding change the memory first and then write the whole
 * file anew. The tokens themselves are not stored, so a presented one is digested and looked up.
 */
#include "marvolt/access/PageTokens.hpp"

#include "marvolt/access/Secrets.hpp"
#include "marvolt/settings/SettingsFile.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace marvolt::access {

namespace {

constexpr std::string_view kKeyLine = "key ";
/// Random bytes in a token: 256 bits.
constexpr std::size_t kTokenBytes = 32;
/// A digest line: 64 hexadecimal digits.
constexpr std::size_t kDigestCharacters = 64;

/// The lines of text, without their line ends.
std::deque<std::string> linesOf(std::string_view text)
{
    std::deque<std::string> lines;
    while (!text.empty()) {
        // Without a further line end, find gives npos and min turns it into the size. For "a\nb"
        // the first end is 1 and two characters go; then "b" has end 1, and the second min limits
        // the removal to 1.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string line(text.substr(0, end));
        if (line.ends_with('\r')) line.pop_back();
        lines.push_back(std::move(line));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

bool isDigest(std::string_view line)
{
    return line.size() == kDigestCharacters && std::all_of(line.begin(), line.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

std::string keptTokensPath(const std::string& settingsPath)
{
    return settingsPath + ".page-tokens";
}

std::string tokensKeyHashOrNone(const std::string& file)
{
    std::optional<std::string> text;
    try {
        text = settings::readSettingsFile(file);
    } catch (const std::exception&) {
        return {};
    }
    if (!text) return {};
    std::deque<std::string> lines = linesOf(*text);
    if (lines.empty() || !lines.front().starts_with(kKeyLine)) return {};
    return lines.front().substr(kKeyLine.size());
}

// A limit of 0 becomes 1, or issue() would drop the very token it has just added.
PageTokens::PageTokens(std::string file, std::size_t most, Write write)
    : file_(std::move(file)), most_(std::max<std::size_t>(most, 1)), write_(std::move(write))
{}

void PageTokens::load(const std::string& keyHash)
{
    keyHash_ = keyHash;
    // Cleared before the early returns, so that a failed load leaves no tokens of an earlier key
    // in force.
    digests_.clear();
    if (file_.empty() || keyHash.empty()) return;
    std::optional<std::string> text;
    try {
        text = settings::readSettingsFile(file_);
    } catch (const std::exception&) {
        return;  // as if none were given: their pages ask for a new link
    }
    if (!text) return;
    std::deque<std::string> lines = linesOf(*text);
    if (lines.empty() || lines.front() != std::string(kKeyLine) + keyHash) return;
    lines.pop_front();
    for (std::string& line : lines) {
        // A line that is no digest is skipped, and the others still count.
        if (isDigest(line)) digests_.push_back(std::move(line));
    }
    while (digests_.size() > most_) digests_.pop_front();
}

std::string PageTokens::issue()
{
    std::string token = randomSecret(kTokenBytes);
    digests_.push_back(secretDigest(token));
    while (digests_.size() > most_) digests_.pop_front();
    save();
    return token;
}

bool PageTokens::holds(std::string_view token) const
{
    const std::string digest = secretDigest(token);
    return std::find(digests_.begin(), digests_.end(), digest) != digests_.end();
}

void PageTokens::rebind(std::string keyHash)
{
    keyHash_ = std::move(keyHash);
    digests_.clear();
    save();
}

void PageTokens::save()
{
    if (file_.empty() || !write_) return;
    std::string content;
    // Without a key the file is written empty, so a later load finds no tokens in it.
    if (!keyHash_.empty()) {
        content = std::string(kKeyLine) + keyHash_ + "\n";
        for (const std::string& digest : digests_) content += digest + "\n";
    }
    write_(file_, std::move(content));
}

}  // namespace marvolt::access
