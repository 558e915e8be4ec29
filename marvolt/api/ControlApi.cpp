/*
 * Answers the HTTP control API and gives every controller one shared way to act on the hub and
 * read its state. A GET of the state or show is answered at once. A POST passes the action name,
 * then the operator key if one is set, then the content type and body, and only then reaches act,
 * so a refusal at any of these steps changes nothing. Reads and actions share one cached schedule,
 * refreshed when the settings' change counter moves.
 */
#include "marvolt/api/ControlApi.hpp"

#include "marvolt/access/OperatorGate.hpp"
#include "marvolt/api/ActionParameters.hpp"
#include "marvolt/api/ControlActions.hpp"
#include "marvolt/channel/SharedClock.hpp"
#include "marvolt/api/StateReport.hpp"
#include "marvolt/channel/Hub.hpp"
#include "marvolt/channel/SlowWork.hpp"
#include "marvolt/core/JsonReader.hpp"
#include "marvolt/limits/ServerLimits.hpp"
#include "marvolt/settings/Config.hpp"
#include "marvolt/show/ShowAt.hpp"
#include "marvolt/show/ShowView.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>
#include <utility>

namespace marvolt::api {

namespace json = boost::json;

namespace {

// The closing slash matters: "/api/v10/state" doesn't match, and what follows the prefix is the
// action name as it stands, inner slashes included ("/api/v1/timer/hold" gives "timer/hold").
constexpr std::string_view kPathPrefix = "/api/v1/";

// allow is given only with a 405, to name the method that would work.
web::ApiReply errorReply(unsigned status, std::string_view error, std::string allow = {})
{
    return {status, json::serialize(json::object{{"error", error}}), std::move(allow), {}};
}

/// The token of an "Authorization: Bearer <token>" header (the scheme in any letter case);
/// none for another scheme or no header.
std::optional<std::string_view> bearerToken(std::string_view header)
{
    constexpr std::string_view scheme = "bearer ";
    // A header with nothing after the scheme counts as no token, but one with only further spaces
    // there gives an empty token, since the trimming comes later.
    if (header.size() <= scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        // The cast is needed because std::tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i]) return std::nullopt;
    }
    std::string_view token = header.substr(scheme.size());
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.remove_suffix(1);
    return token;
}

/// The media type of a Content-Type header, lower case, without its parameters.
std::string mediaType(std::string_view header)
{
    // Without a semicolon, find gives npos and the whole header is kept. "Application/JSON;
    // charset=utf-8" becomes "application/json".
    header = header.substr(0, header.find(';'));
    std::string type;
    for (char c : header) {
        if (c != ' ' && c != '\t') type.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return type;
}

}  // namespace

ControlApi::ControlApi(channel::Hub& hub)
    : hub_(hub),
      budget_(hub.limits.broadcastsPerSecond, hub.limits.broadcastBurst, hub.limits.broadcastBurst,
              channel::BroadcastBudget::Clock::now())
{}

// False means respond was not and will not be called, so the caller must answer. True means it has
// been called, or is left to the gate's callback. An unknown name gets a 404 here only for POST;
// with other methods it is left to the caller.
bool ControlApi::answer(const web::ApiRequest& request, const web::ApiRespond& respond)
{
    const std::string_view target = request.target;
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    if (!path.starts_with(kPathPrefix)) return false;
    const std::string_view name = path.substr(kPathPrefix.size());

    if (name == "state" || name == "show") {
        if (request.method != "GET") {
            respond(errorReply(405, "the " + std::string(name) + " is read with GET", "GET"));
        } else {
            const json::object answer =
                name == "state"
                    ? state()
                    : show::showView(show::showAt(hub_.config.get(), channel::sharedNowMs(hub_.config, hub_.clock),
                                                  scheduleRead()));
            respond(web::ApiReply{200, json::serialize(answer), {}, {}});
        }
        return true;
    }
    if (request.method != "POST") {
        if (!isAction(name)) return false;
        respond(errorReply(405, "an action is sent with POST", "POST"));
        return true;
    }
    if (!isAction(name)) {
        respond(errorReply(404, "unknown action: " + std::string(name)));
        return true;
    }
    if (!needsKey()) {
        respond(perform(ActionRequest{request}));
        return true;
    }
    // The request's texts go with the check, which may end after this call.
    auto action = std::make_shared<const ActionRequest>(request);
    const std::optional<std::string_view> bearer = bearerToken(request.authorization);
    access::Presented presented;
    // The token is copied because bearer only views the request. Without a bearer token the gate
    // is still asked, with nothing presented, so that case also ends in admitted.
    if (bearer) presented = {std::string(*bearer), std::string(*bearer), std::nullopt};
    // The callback holds this as a plain pointer, so the ControlApi must outlive a pending check.
    // action and respond are held by value and need nothing from the caller's stack.
    hub_.gate->admitThen(
        std::move(presented), std::string(request.peerAddress), access::Way::Http, false, runSlow(),
        [this, action, respond](access::Admission admission) { respond(admitted(admission.verdict, *action)); });
    return true;
}

// Only Operator reaches perform. The switch has no default, so a verdict added later without a
// case would fall through to the 401 and be refused.
web::ApiReply ControlApi::admitted(access::Verdict verdict, const ActionRequest& action)
{
    switch (verdict) {
    case access::Verdict::Operator:
        return perform(action);
    case access::Verdict::TooMany:
        return errorReply(429, "too many wrong operator keys from this address: wait a minute");
    case access::Verdict::Viewer:
    case access::Verdict::WrongKey:
    case access::Verdict::Expired:
        break;
    }
    web::ApiReply reply = errorReply(401, "an action needs the operator key: Authorization: Bearer <key>");
    // HTTP requires a 401 to carry a challenge naming the scheme to use.
    reply.authenticate = "Bearer realm=\"marvolt\"";
    return reply;
}

// The content type is checked before the body, so even an action without a body must send the JSON
// header.
web::ApiReply ControlApi::perform(const ActionRequest& action)
{
    // No change from a plain cross-site form: those cannot send JSON.
    if (mediaType(action.contentType) != "application/json") {
        return errorReply(415, "an action needs Content-Type: application/json");
    }
    json::value body = json::object();
    // An empty or blank body counts as {}, so actions without parameters, or with all of them in
    // the query, need no JSON. A body such as [] parses but is refused below.
    if (std::any_of(action.body.begin(), action.body.end(), [](unsigned char c) { return !std::isspace(c); })) {
        try {
            body = core::readJson(action.body);
        } catch (const std::exception&) {
            return errorReply(400, "the body is not JSON");
        }
        if (!body.is_object()) return errorReply(400, "the body is not a JSON object");
    }
    // get_object needs body to hold an object, which the default or the check above ensures.
    const ActionResult result = act(action.name, ActionParameters(action.query, body.get_object()));
    if (result.status != 200) return errorReply(result.status, result.error);
    // The state is built after the action, so the reply shows its effect.
    return web::ApiReply{200, json::serialize(state()), {}, {}};
}

access::RunSlow ControlApi::runSlow() const
{
    // An empty function tells the gate there is nowhere else to run slow work.
    if (hub_.slowWork == nullptr) return {};
    return [work = hub_.slowWork](std::function<void()> slow, std::function<void(std::exception_ptr)> done) {
        work->run(std::move(slow), std::move(done));
    };
}

// Expects a target that answer has already matched against the prefix; substr would throw on a
// shorter path. "/api/v1/timer?seconds=90" gives the name "timer" and the query "seconds=90".
ControlApi::ActionRequest::ActionRequest(const web::ApiRequest& request)
{
    const std::string_view target = request.target;
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    name = std::string(path.substr(kPathPrefix.size()));
    query = question == std::string_view::npos ? std::string() : std::string(target.substr(question + 1));
    contentType = std::string(request.contentType);
    body = std::string(request.body);
}

bool ControlApi::needsKey() const
{
    return hub_.gate != nullptr && hub_.gate->keySet();
}

ActionResult ControlApi::act(std::string_view action, const ActionParameters& parameters)
{
    // Taken before the outcome is known, so a failed action also draws on the budget. Running out
    // doesn't refuse the action, it only passes false on.
    const bool withinBudget = budget_.take(channel::BroadcastBudget::Clock::now());
    return performAction(hub_, action, parameters, scheduleRead(), withinBudget);
}

json::object ControlApi::state() const
{
    json::object report = stateReport(hub_, channel::sharedNowMs(hub_.config, hub_.clock), scheduleRead());
    // Port 0 means no listener, and the report then has no "osc" entry.
    if (osc.port != 0) {
        report["osc"] = {
            {"port", osc.port}, {"received", osc.received}, {"dropped", osc.dropped}, {"refused", osc.refused}};
    }
    return report;
}

std::shared_ptr<const show::ScheduleRead> ControlApi::scheduleRead() const
{
    // The null test covers the first call, when the counter could still equal the initial 0. A
    // caller holding an older read keeps it alive after it is replaced here.
    if (!read_ || readAtChange_ != hub_.config.changes()) {
        read_ = show::readStoredSchedule(hub_.config.get());
        readAtChange_ = hub_.config.changes();
    }
    return read_;
}

}  // namespace marvolt::api
