#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace marvolt::limits {

using Milliseconds = std::chrono::milliseconds;

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

/// Every limit and timeout of the server, in one place, passed in at start. The periods of the
/// periodic tasks are not here: they are fixed.
struct ServerLimits {
    // HTTP
    /// A client's time to send a whole request, and how long an idle kept-alive connection stays.
    Milliseconds requestTime{30000};
    /// The request line and headers together; a browser sends about 1 KiB.
    std::size_t requestHeaderBytes = 8 * kKiB;
    /// A request body; no route takes one.
    std::size_t requestBodyBytes = 64 * kKiB;
    /// Pause after a failed accept (out of descriptors), instead of spinning on the error.
    Milliseconds acceptRetryTime{100};
    /// Open connections (HTTP and channel) from one address, an IPv6 /64 counting as one: a
    /// venue's NAT may put a few hundred displays behind one address, and one client should not
    /// take every descriptor of the server (about 65,000 under the service, 1,024 by default).
    std::size_t connectionsPerAddress = 512;

    // Channel, incoming
    /// The WebSocket handshake's time, from the upgrade request to the answer.
    Milliseconds handshakeTime{30000};
    /// A channel connection's time to send its first init; a page sends it at once.
    Milliseconds initTime{10000};
    /// Silence from a peer after which it is pinged (at half) and then cut off.
    Milliseconds idleTime{300000};
    /// One incoming message, inflated; a schedule of 200 items is under 100 KB.
    std::size_t messageBytes = 1 * kMiB;
    /// A message's time from its first bytes to its end: a trickled message holds memory.
    Milliseconds messageTime{30000};
    /// The unfinished incoming messages of all connections together.
    std::size_t unfinishedBytes = 64 * kMiB;

    // Channel, outgoing
    /// Bytes waiting for one connection; a message that finds this much waiting ends it.
    std::size_t backlogBytes = 4 * kMiB;
    /// Messages one write takes from a connection's queue.
    std::size_t batchMessages = 64;
    /// Bytes one write takes from a connection's queue (at least one message).
    std::size_t batchBytes = 256 * kKiB;
    /// A closing peer's time to take the last frames.
    Milliseconds closingTime{5000};

    // Channel, records and events
    /// One display setting: text of at most this many characters, other JSON of this many bytes.
    std::size_t settingCharacters = 256;
    /// A record's four display settings together, as JSON text.
    std::size_t recordBytes = 2 * kKiB;
    /// Records one connection may create; a display makes one.
    std::size_t recordsPerConnection = 4;
    /// Records kept; at this count the longest-disconnected record makes room for a new one.
    /// As many displays' identities are kept across restarts.
    std::size_t records = 2000;
    /// A display not seen for this long is forgotten, with the choices kept for it: a season of
    /// shows, and the entries of displays long gone do not pile up.
    Milliseconds displayKeepTime{std::chrono::hours(24 * 90)};
    /// Targets (roles and displays) that may each have a message, and as many blacked out: more
    /// than a venue has screens, and the file that keeps them stays small.
    std::size_t targets = 64;
    /// A message for chosen displays, in bytes: a few sentences, as much as fits a screen.
    std::size_t targetedMessageBytes = 4 * kKiB;
    /// Running states kept for Undo: the last actions of a show, as far back as a crew goes.
    std::size_t undoSteps = 20;
    /// A connection's events that go to every display, per second (a token bucket)...
    double broadcastsPerSecond = 20;
    /// ...and its burst; beyond it the broadcasts it causes are merged.
    double broadcastBurst = 40;
    /// What a new connection starts with (its init and one more), so that reconnecting gains
    /// nothing.
    double broadcastStart = 2;
    /// Merged broadcasts go out at most once per this period.
    Milliseconds mergedBroadcastTime{100};
    /// The schedule as the settings file writes it.
    std::size_t scheduleFileBytes = 4 * kMiB;
    /// Age of the host address listing that registrations share.
    Milliseconds hostAddressAge{1000};

    // Operator key
    /// Wrong operator keys one address may present within wrongKeyTime; past them its keys
    /// are not checked until the oldest of them is that old.
    std::size_t wrongKeys = 10;
    Milliseconds wrongKeyTime{60000};
    /// Addresses whose wrong keys are remembered; past this count the quietest is forgotten.
    std::size_t wrongKeyAddresses = 4096;
    /// Wrong keys from all addresses together within wrongKeyTime that may be checked against
    /// a kept (hashed) key before it has matched once: each such check takes the event loop
    /// about a tenth of a second.
    std::size_t slowKeyChecks = 30;
    /// Slow checks of a kept key running at once (off the loop); past them a key waits its
    /// turn by being asked again.
    std::size_t slowKeyChecksAtOnce = 4;
    /// Pages' tokens kept: one per operator page; past them the oldest stops counting.
    std::size_t pageTokens = 512;
    /// How long an operator link's code counts: long enough to scan it and open the page, short
    /// enough that a link left in a browser's history opens nothing later.
    Milliseconds linkCodeTime{10 * 60000};
    /// Link codes counting at once (every showing of the links makes one).
    std::size_t linkCodes = 64;

    // OSC
    /// Answers to /marvolt/state per second from all senders together, and their burst: an
    /// answer goes to whatever address a packet names as its sender, so a forged one would
    /// aim the answers at another machine.
    double oscStateAnswersPerSecond = 20;
    double oscStateAnswerBurst = 40;
    /// The title in such an answer, in bytes (cut where a character starts): the answer stays
    /// a few times the size of the request whatever the title.
    std::size_t oscTitleBytes = 64;

    // For tests only
    /// Each save of the settings file waits this long first (a slow disk).
    Milliseconds testSaveDelay{0};
};

/// Fixed bounds of what the show reads, from a schedule, a running state or an action; the page
/// keeps the same ones. What passes them is refused as unreadable, never cut short.
/// A time text ("09:00", "2026-12-15T09:12:00.000Z") with the blanks around it. The longest
/// valid form has 44 characters; the bound keeps a reader's work small whatever is sent.
constexpr std::size_t kTimeTextCharacters = 64;
/// The longest span: an item's duration, the time added to or held of an item, a timer's
/// length, the offset. Anything longer is a broken file or a hostile sender, and finding the
/// day an item runs on takes a step for every day of the show's span.
constexpr double kLongestSpanMs = 7 * 86400000.0;

/// The name of the environment variable through which tests lower limits. For tests only:
/// never documented as an option for users.
constexpr std::string_view kTestLimitsVariable = "MARVOLT_TEST_LIMITS";

/// limits with the changes of text, "name=value,..." (names as the members of ServerLimits,
/// sizes in bytes, times in milliseconds). Throws std::invalid_argument for an unknown name
/// or a value that is not a number.
ServerLimits withTestChanges(ServerLimits limits, std::string_view text);

/// The defaults; in a build with the tests, with the changes that MARVOLT_TEST_LIMITS names
/// when it is set. A program built without the tests ignores the variable.
ServerLimits limitsForThisRun();

}  // namespace marvolt::limits
