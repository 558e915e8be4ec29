/*
 * Reads and checks who a message, blackout or timer is for, and decides whether a given display is
 * meant. An empty list stands for every display throughout, so bad input throws BadTargets and
 * never turns into an empty list.
 */
#include "marvolt/show/Targets.hpp"

#include <boost/json/value.hpp>

#include <algorithm>

namespace marvolt::show {

namespace json = boost::json;

namespace {

/// Longer names are neither roles nor handles.
constexpr std::size_t kNameCharacters = 64;

bool isNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

void add(std::vector<std::string>& targets, std::string_view name, std::size_t most)
{
    // The length is checked before the characters, and the message below quotes at most the first
    // 64 of them.
    if (name.empty() || name.size() > kNameCharacters || !std::all_of(name.begin(), name.end(), isNameCharacter)) {
        throw BadTargets("\"" + std::string(name.substr(0, kNameCharacters)) +
                         "\" is neither a role nor a display's id");
    }
    // Repeats are dropped before the limit is tested, so with most at 2 the text "a, b, a" is
    // accepted.
    if (std::find(targets.begin(), targets.end(), name) != targets.end()) return;
    if (targets.size() >= most) throw BadTargets("more than " + std::to_string(most) + " targets");
    targets.emplace_back(name);
}

}  // namespace

bool isRole(std::string_view name)
{
    return std::find(std::begin(kRoles), std::end(kRoles), name) != std::end(kRoles);
}

std::string roleOf(const json::value& schedule, std::string_view handle)
{
    const json::object* object = schedule.if_object();
    const json::value* displays = object != nullptr ? object->if_contains("displays") : nullptr;
    const json::object* all = displays != nullptr ? displays->if_object() : nullptr;
    const json::value* choices = all != nullptr ? all->if_contains(handle) : nullptr;
    const json::object* entry = choices != nullptr ? choices->if_object() : nullptr;
    const json::value* role = entry != nullptr ? entry->if_contains("role") : nullptr;
    // A role outside kRoles counts as none, as does any missing or wrongly typed step on the way
    // to it.
    if (role == nullptr || !role->is_string() || !isRole(role->get_string())) return {};
    return std::string(role->get_string());
}

std::vector<std::string> readTargets(const json::value& to, std::size_t most)
{
    std::vector<std::string> targets;
    if (to.is_null()) return targets;
    if (const json::array* list = to.if_array()) {
        for (const json::value& name : *list) {
            if (!name.is_string()) throw BadTargets("a target is not a text");
            add(targets, name.get_string(), most);
        }
    } else if (const json::string* text = to.if_string()) {
        std::string_view rest = *text;
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find_first_of(", \t"), rest.size());
            // Separators in a row give empty pieces, which are skipped: "stage, audience" yields
            // "stage", an empty piece at the blank, then "audience".
            if (end > 0) add(targets, rest.substr(0, end), most);
            // At the last name, end equals the size, and the minimum keeps the removal within the
            // text.
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
    } else {
        throw BadTargets("not a list of roles and display ids");
    }
    // Next to other names "all" stays in the list as an ordinary name; it has its special sense
    // only alone.
    if (targets.size() == 1 && targets.front() == "all") targets.clear();
    return targets;
}

bool reaches(const std::vector<std::string>& targets, std::string_view handle, std::string_view role)
{
    if (targets.empty()) return true;
    return std::any_of(targets.begin(), targets.end(), [&](const std::string& target) {
        // One list mixes handles and roles, so each target is tried as both. A display without a
        // role can be reached only by its handle.
        return target == handle || (!role.empty() && target == role);
    });
}

}  // namespace marvolt::show
