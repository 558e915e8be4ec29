/*
 * Keeps two collections, messages by target and blacked-out targets, and answers what applies to
 * one display. The operations that set or clear cues note whether anything really changed and then
 * call changed() once at the end, which raises the counter and writes the whole state as JSON
 * built by listed(). load() reads that same JSON back, so the member names in the two must stay
 * alike. The limit holds for messages and blackouts separately.
 */
#include "marvolt/channel/TargetedCues.hpp"

#include "marvolt/settings/KeptJson.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <algorithm>

namespace marvolt::channel {

namespace json = boost::json;

std::string keptCuesPath(const std::string& settingsPath)
{
    return settingsPath + ".cues";
}

TargetedCues::TargetedCues(std::string file, std::size_t most, Write write)
    : file_(std::move(file)), most_(most), write_(std::move(write))
{}

// Clears first, so a file that gives no object leaves nothing targeted. Entries of the wrong shape
// are skipped one by one and the rest still count. It neither raises the counter nor writes the
// file.
void TargetedCues::load()
{
    messages_.clear();
    blackout_.clear();
    const json::value kept = settings::readKeptJson(file_);
    const json::object* object = kept.if_object();
    if (object == nullptr) return;
    if (const json::value* messages = object->if_contains("messages"); messages && messages->is_array()) {
        for (const json::value& entry : messages->get_array()) {
            const json::object* message = entry.if_object();
            if (message == nullptr || messages_.size() >= most_) continue;
            const json::value* to = message->if_contains("to");
            const json::value* text = message->if_contains("text");
            const json::value* blink = message->if_contains("blink");
            if (to == nullptr || !to->is_string() || text == nullptr || !text->is_string()) continue;
            // A missing or non-boolean blink reads as false, while a missing to or text drops the
            // entry.
            messages_[std::string(to->get_string())] = {std::string(text->get_string()),
                                                        blink != nullptr && blink->is_bool() && blink->get_bool()};
        }
    }
    if (const json::value* blackout = object->if_contains("blackout"); blackout && blackout->is_array()) {
        for (const json::value& target : blackout->get_array()) {
            if (target.is_string() && blackout_.size() < most_) blackout_.emplace(target.get_string());
        }
    }
}

// Counts the present targets plus those of added not yet held: with a and b held, adding b and c
// gives 3. A new name listed twice counts twice.
std::size_t TargetedCues::targetsAfter(const std::vector<std::string>& added, bool message) const
{
    std::size_t count = message ? messages_.size() : blackout_.size();
    for (const std::string& target : added) {
        if (message ? !messages_.contains(target) : !blackout_.contains(target)) ++count;
    }
    return count;
}

bool TargetedCues::showMessage(const std::vector<std::string>& targets, const TargetedMessage& message)
{
    // Checked before the first insertion, so a refusal leaves no target half done. Replacing the
    // messages of targets already held passes even at the limit.
    if (targetsAfter(targets, true) > most_) return false;
    bool any = false;
    for (const std::string& target : targets) {
        auto [at, added] = messages_.try_emplace(target, message);
        // A freshly added entry already equals message, so equality alone would not report it as a
        // change; added tells the two cases apart.
        if (!added && at->second == message) continue;
        at->second = message;
        any = true;
    }
    if (any) changed();
    return true;
}

void TargetedCues::hideMessage(const std::vector<std::string>& targets)
{
    bool any = false;
    // The erase stands left of the || so that it still runs once any is true; the other way round,
    // only the first message found would go.
    for (const std::string& target : targets) any = messages_.erase(target) > 0 || any;
    if (any) changed();
}

// An empty list gives true, as std::all_of does.
bool TargetedCues::allHaveMessage(const std::vector<std::string>& targets) const
{
    return std::all_of(targets.begin(), targets.end(),
                       [this](const std::string& target) { return messages_.contains(target); });
}

bool TargetedCues::setBlackout(const std::vector<std::string>& targets, bool on)
{
    // Only switching on can add targets, so ending a blackout is never refused.
    if (on && targetsAfter(targets, false) > most_) return false;
    bool any = false;
    for (const std::string& target : targets) {
        any = (on ? blackout_.insert(target).second : blackout_.erase(target) > 0) || any;
    }
    if (any) changed();
    return true;
}

bool TargetedCues::allBlackedOut(const std::vector<std::string>& targets) const
{
    return std::all_of(targets.begin(), targets.end(),
                       [this](const std::string& target) { return blackout_.contains(target); });
}

void TargetedCues::forget(const std::vector<std::string>& handles)
{
    bool any = false;
    for (const std::string& handle : handles) {
        any = messages_.erase(handle) > 0 || any;
        any = blackout_.erase(handle) > 0 || any;
    }
    if (any) changed();
}

// The handle's message hides the role's, but blackouts add up: a display is dark if either its
// handle or its role is, so clearing the handle alone does not light it while its role is blacked
// out. An empty role is never looked up.
CuesFor TargetedCues::resolve(std::string_view handle, std::string_view role) const
{
    CuesFor cues;
    if (const auto own = messages_.find(handle); own != messages_.end()) {
        cues.message = own->second;
    } else if (const auto forRole = role.empty() ? messages_.end() : messages_.find(role); forRole != messages_.end()) {
        cues.message = forRole->second;
    }
    cues.blackout = blackout_.contains(handle) || (!role.empty() && blackout_.contains(role));
    return cues;
}

// The map and the set are sorted, so equal cues list in the same order whatever order they were
// set in.
json::object TargetedCues::listed() const
{
    json::array messages;
    for (const auto& [target, message] : messages_) {
        messages.push_back(json::object{{"to", target}, {"text", message.text}, {"blink", message.blink}});
    }
    json::array blackout;
    for (const std::string& target : blackout_) blackout.emplace_back(target);
    return json::object{{"messages", std::move(messages)}, {"blackout", std::move(blackout)}};
}

void TargetedCues::changed()
{
    // Counted before the early return, so that changes() also moves for cues kept in memory only.
    ++changes_;
    if (file_.empty() || !write_) return;
    write_(file_, json::serialize(listed()) + "\n");
}

}  // namespace marvolt::channel
