#pragma once

#include "marvolt/access/Admission.hpp"
#include "marvolt/access/KeySetting.hpp"
#include "marvolt/access/LinkCodes.hpp"
#include "marvolt/access/PageTokens.hpp"
#include "marvolt/access/WrongKeyLimiter.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace marvolt::limits {
struct ServerLimits;
}

namespace marvolt::access {

/// A key change that cannot be made; the message is for the operator who asked.
class KeyChangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Whether address (as a peer address's text) is one of this computer's loopback addresses.
bool isLoopbackAddress(std::string_view address);

/// The group whose connections count together: an IPv4 address on its own, an IPv6 address by
/// its /64 network (one device may take any address of it); text that is no address as it is.
std::string addressGroup(std::string_view address);

/// The address whose wrong keys count together: the address itself (an IPv4 address written
/// as IPv6 as IPv4), so that no other device of a network holds back a right key.
std::string keyAddress(std::string_view address);

/// Who may change the show: everyone while no operator key is set, else only those who
/// present the key, a token given for it, or a link's code. Holds the key, the tokens and the
/// codes, slows down wrong keys per address, and changes the kept key. Used on the event-loop
/// thread only.
class OperatorGate {
public:
    /// The key of setting; a key chosen on a page is kept in keptFile, the pages' tokens in
    /// tokensFile (empty: in memory only).
    OperatorGate(KeySetting setting, std::string keptFile, const limits::ServerLimits& limits,
                 std::string tokensFile = {});

    /// Admits what was presented from address come in the way way, and calls done with the
    /// outcome: at once, or on the loop after a slow check of a kept key, run through runSlow
    /// (null: on this thread). A page (giveToken) that presented the key or a code gets a token.
    /// Tokens and codes are never slowed down: too long to guess, they cost a wrong key nothing.
    void admitThen(Presented presented, std::string address, Way way, bool giveToken, const RunSlow& runSlow,
                   std::function<void(Admission)> done);
    /// A new token for a page that is an operator's by other means (it chose the key).
    std::string issueToken() { return tokens_.issue(); }
    /// A new operator link's code, counting for a while from now.
    std::string makeLinkCode(LinkCodes::Clock::time_point now = LinkCodes::Clock::now());
    /// How long a link's code counts.
    LinkCodes::Clock::duration linkCodeLife() const { return codes_.life(); }
    /// Writes the tokens' file with write from now on (off the loop, say).
    void writeTokensWith(PageTokens::Write write);

    /// Whether a key is set.
    bool keySet() const { return setting_.key.has_value(); }
    /// Whether the key comes from the environment (then no page can change it).
    bool keyFromEnvironment() const { return setting_.source == KeySource::Environment; }
    /// Counts the changes of the key: a decision made under another count is void.
    std::uint64_t generation() const { return generation_; }

    /// Checks a presented key (none: nothing presented) from address, come in the way way, on
    /// this thread.
    Verdict admit(std::optional<std::string_view> presented, std::string_view address, Way way = Way::Page,
                  WrongKeyLimiter::Clock::time_point now = WrongKeyLimiter::Clock::now());
    /// After TooMany: how long from now until a key from address, come in the way way, is
    /// checked again.
    WrongKeyLimiter::Clock::duration waitFor(std::string_view address, Way way,
                                             WrongKeyLimiter::Clock::time_point now = WrongKeyLimiter::Clock::now());

    /// Keeps key (hashed) as the operator key, or with none removes the kept key. Throws
    /// KeyChangeError for a key from the environment, a short key, or a file that cannot be
    /// written (the key then stays as it was). The same as checkChange, keepKey and
    /// adoptKeptKey, all on the calling thread.
    void change(std::optional<std::string_view> key);

    /// Throws KeyChangeError when key cannot become the operator key (the environment's key
    /// is set; a short key); none (removing the kept key) passes unless the key is the
    /// environment's.
    void checkChange(std::optional<std::string_view> key) const;
    /// The file a chosen key is kept in.
    const std::string& keptFile() const { return keptFile_; }
    /// The hash of key, written to keptFile readable by this user alone; key is cleared after.
    /// Slow (Argon2id), and touches no gate: made for a thread off the event loop. Throws
    /// KeyChangeError.
    static std::string keepKey(std::string key, const std::string& keptFile);
    /// Takes hash, which keepKey made, as the operator key from now on.
    void adoptKeptKey(std::string hash);

private:
    /// The key is now the one of setting_: every token and code of the old one stops counting.
    void keyReplaced();
    void checkKeyThen(std::string key, std::string address, Way way, bool giveToken, const RunSlow& runSlow,
                      std::function<void(Admission)> done);
    Admission admitted(bool giveToken);

    KeySetting setting_;
    std::string keptFile_;
    PageTokens tokens_;
    LinkCodes codes_;
    std::size_t slowChecksAtOnce_;
    std::size_t slowChecksRunning_ = 0;
    struct Counts {
        WrongKeyLimiter wrongKeys;   // per address group
        WrongKeyLimiter slowChecks;  // wrong keys from everywhere that took a slow check
    };
    Counts& countsOf(Way way) { return way == Way::Http ? http_ : pages_; }

    Counts pages_;
    Counts http_;
    std::uint64_t generation_ = 0;
};

}  // namespace marvolt::access
