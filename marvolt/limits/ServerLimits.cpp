/*
 * Supplies the server's limits: the defaults of ServerLimits or, in a build with the test hook,
 * those defaults changed by a text from the environment. The text is split into name=value items,
 * each name is looked up in a table of member pointers, and the kind of pointer found decides how
 * the value is parsed. Anything that cannot be applied throws, so a misspelt limit does not pass
 * unnoticed.
 */
#include "marvolt/limits/ServerLimits.hpp"

#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <variant>

namespace marvolt::limits {

namespace {

using Member = std::variant<Milliseconds ServerLimits::*, std::size_t ServerLimits::*, double ServerLimits::*>;

// Ties a member's name in the text to the member itself; the variant also carries its type, so the
// table needs no separate type column.
struct NamedMember {
    std::string_view name;
    Member member;
};

// A limit added to ServerLimits needs a row here too, or naming it in the text throws as unknown.
// Names are matched exactly, including case.
constexpr NamedMember kMembers[] = {
    {"requestTime", &ServerLimits::requestTime},
    {"requestHeaderBytes", &ServerLimits::requestHeaderBytes},
    {"requestBodyBytes", &ServerLimits::requestBodyBytes},
    {"acceptRetryTime", &ServerLimits::acceptRetryTime},
    {"connectionsPerAddress", &ServerLimits::connectionsPerAddress},
    {"handshakeTime", &ServerLimits::handshakeTime},
    {"initTime", &ServerLimits::initTime},
    {"idleTime", &ServerLimits::idleTime},
    {"messageBytes", &ServerLimits::messageBytes},
    {"messageTime", &ServerLimits::messageTime},
    {"unfinishedBytes", &ServerLimits::unfinishedBytes},
    {"backlogBytes", &ServerLimits::backlogBytes},
    {"batchMessages", &ServerLimits::batchMessages},
    {"batchBytes", &ServerLimits::batchBytes},
    {"closingTime", &ServerLimits::closingTime},
    {"settingCharacters", &ServerLimits::settingCharacters},
    {"recordBytes", &ServerLimits::recordBytes},
    {"recordsPerConnection", &ServerLimits::recordsPerConnection},
    {"records", &ServerLimits::records},
    {"displayKeepTime", &ServerLimits::displayKeepTime},
    {"targets", &ServerLimits::targets},
    {"undoSteps", &ServerLimits::undoSteps},
    {"targetedMessageBytes", &ServerLimits::targetedMessageBytes},
    {"broadcastsPerSecond", &ServerLimits::broadcastsPerSecond},
    {"broadcastBurst", &ServerLimits::broadcastBurst},
    {"broadcastStart", &ServerLimits::broadcastStart},
    {"mergedBroadcastTime", &ServerLimits::mergedBroadcastTime},
    {"scheduleFileBytes", &ServerLimits::scheduleFileBytes},
    {"hostAddressAge", &ServerLimits::hostAddressAge},
    {"wrongKeys", &ServerLimits::wrongKeys},
    {"wrongKeyTime", &ServerLimits::wrongKeyTime},
    {"wrongKeyAddresses", &ServerLimits::wrongKeyAddresses},
    {"slowKeyChecks", &ServerLimits::slowKeyChecks},
    {"slowKeyChecksAtOnce", &ServerLimits::slowKeyChecksAtOnce},
    {"pageTokens", &ServerLimits::pageTokens},
    {"linkCodeTime", &ServerLimits::linkCodeTime},
    {"linkCodes", &ServerLimits::linkCodes},
    {"oscStateAnswersPerSecond", &ServerLimits::oscStateAnswersPerSecond},
    {"oscStateAnswerBurst", &ServerLimits::oscStateAnswerBurst},
    {"oscTitleBytes", &ServerLimits::oscTitleBytes},
    {"testSaveDelay", &ServerLimits::testSaveDelay},
};

// Accepts the text only if the number uses all of it: 64 passes, while 64k, an empty text or a
// leading blank throws. A value too large for Number throws as well, with the same message.
// std::from_chars ignores the locale, so a decimal point is always a dot.
template <class Number>
Number numberOf(std::string_view name, std::string_view text)
{
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || end != text.data() + text.size()) {
        throw std::invalid_argument("limit " + std::string(name) + ": not a number: " + std::string(text));
    }
    return number;
}

void change(ServerLimits& limits, std::string_view name, std::string_view value)
{
    for (const NamedMember& entry : kMembers) {
        if (entry.name != name) {
            continue;
        }
        if (const auto* time = std::get_if<Milliseconds ServerLimits::*>(&entry.member)) {
            limits.*(*time) = Milliseconds{numberOf<long long>(name, value)};
        } else if (const auto* size = std::get_if<std::size_t ServerLimits::*>(&entry.member)) {
            limits.*(*size) = numberOf<std::size_t>(name, value);
        } else {
            // The last kind left is double. A further type in Member would need its own branch
            // above, since std::get throws when the variant holds something else.
            limits.*std::get<double ServerLimits::*>(entry.member) = numberOf<double>(name, value);
        }
        return;
    }
    throw std::invalid_argument("no limit named " + std::string(name));
}

}  // namespace

// Works on its own copy of limits, so a throw halfway leaves the caller's values as they were.
// Items apply from left to right and the last one for a name wins: records=5,records=7 gives 7.
ServerLimits withTestChanges(ServerLimits limits, std::string_view text)
{
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        // Without a comma this was the last item. The case is handled apart because npos + 1 wraps
        // to 0, which would give the same text again and never end the loop.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        // Empty items are passed over, so a doubled or trailing comma does no harm.
        if (item.empty()) {
            continue;
        }
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            throw std::invalid_argument("limit without a value: " + std::string(item));
        }
        // Split at the first equals sign; a second one lands in the value and makes it fail as a
        // number.
        change(limits, item.substr(0, equals), item.substr(equals + 1));
    }
    return limits;
}

ServerLimits limitsForThisRun()
{
#ifdef MARVOLT_TEST_LIMITS_HOOK
    // The name is copied into a std::string because getenv needs a terminated text, which a
    // string_view does not promise. An unset variable gives null and an empty one no items, so
    // both leave the defaults.
    const char* text = std::getenv(std::string(kTestLimitsVariable).c_str());
    return text == nullptr ? ServerLimits{} : withTestChanges(ServerLimits{}, text);
#else
    return ServerLimits{};
#endif
}

}  // namespace marvolt::limits
